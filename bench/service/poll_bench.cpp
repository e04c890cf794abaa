// What a page's poll of /api/bays costs on a store of 50,000 shots: read and
// sent whole (200), against one whose If-None-Match names the answer (304,
// decided without reading). Over all time, as the slow reads were,
// and over today, as the overview asks. And what one later piece of a CSV
// export costs a read thread.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "service/shot_seed.h"
#include "service_app.h"
#include "shots_csv.h"

namespace {

using namespace hlx_service;

constexpr int kShots = 50'000;

// The service as main wires it, on a seeded SQLite file of its own.
class SeededService {
  public:
    SeededService()
        : path_(std::filesystem::temp_directory_path() /
                ("poll-bench-" + std::to_string(getpid()) + ".db")) {
        shot_seed::SeedStore(path_.string(), shot_seed::RangeHistory(kShots, 8, SystemMs()));
        store_ = OpenShotStore("sqlite:" + path_.string());
        intake_ =
            std::make_unique<ShotIntake>(*store_, nullptr, bays_, log_, PostAnswers{}, SystemMs);
        app_ = std::make_unique<ServiceApp>(*store_, counters_, *intake_, nullptr,
                                            ReadSettings{1, 64});
    }
    ~SeededService() {
        app_.reset();
        intake_.reset();
        store_.reset();
        std::filesystem::remove(path_);
        std::filesystem::remove(path_.string() + "-wal");
        std::filesystem::remove(path_.string() + "-shm");
    }

    ShotStore& store() { return *store_; }

    HttpAnswer Get(const std::string& target, const std::string& if_none_match) {
        std::promise<HttpAnswer> answered;
        app_->Handle({"GET", target, "", "", "127.0.0.5", "", if_none_match},
                     [&answered](HttpAnswer answer) { answered.set_value(std::move(answer)); });
        return answered.get_future().get();
    }

  private:
    const std::filesystem::path path_;
    FrontCounters counters_;
    BayLabels bays_;
    ShotLog log_{nullptr, nullptr};
    std::unique_ptr<ShotStore> store_;
    std::unique_ptr<ShotIntake> intake_;
    std::unique_ptr<ServiceApp> app_;
};

SeededService& Service() {
    static SeededService service;  // seeded once, for every case
    return service;
}

std::string TagOf(const HttpAnswer& answer) {
    for (const auto& [name, value] : answer.fields) {
        if (name == "ETag") {
            return value;
        }
    }
    return {};
}

// range(0): 0 over all time, 1 since today's midnight (UTC); range(1): 1 to
// send the tag of the answer before.
void BM_PollBays(benchmark::State& state) {
    SeededService& service = Service();
    const std::int64_t day_ms = 24 * 60 * 60 * 1000;
    const std::string target =
        state.range(0) == 0 ? "/api/bays"
                            : "/api/bays?since=" + std::to_string(SystemMs() / day_ms * day_ms);
    const std::string tag = state.range(1) == 1 ? TagOf(service.Get(target, {})) : std::string();
    int expected = tag.empty() ? 200 : 304;
    for (auto _ : state) {
        const HttpAnswer answer = service.Get(target, tag);
        if (answer.status != expected) {
            state.SkipWithError("an unexpected status");
            expected = answer.status;
        }
        benchmark::DoNotOptimize(answer.body.data());
    }
}
BENCHMARK(BM_PollBays)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"today", "tagged"})
    ->Unit(benchmark::kMicrosecond);

// One piece of 500 rows after the first, of an export of every shot.
void BM_CsvPiece(benchmark::State& state) {
    ShotStore& store = Service().store();
    std::unique_ptr<CsvExport> csv;
    for (auto _ : state) {
        if (!csv) {
            state.PauseTiming();
            csv = std::make_unique<CsvExport>(store, ShotQuery{}, std::nullopt);
            csv->Next();  // the header and the first page, read before the answer
            state.ResumeTiming();
        }
        const std::string piece = csv->Next();
        if (piece.empty()) {
            csv.reset();
        }
        benchmark::DoNotOptimize(piece.data());
    }
}
BENCHMARK(BM_CsvPiece)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
