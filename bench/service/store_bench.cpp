// Shots stored per second through the SQLite store from N clients, each
// waiting for its answer before its next shot (as an HTTP connection does),
// for a database file and for sqlite::memory:, and the disk's flush rate
// measured in the same run: with group commit the file's rate is bounded by
// batches per flush, not one flush per shot. The file lives in the working
// folder (the disk a range would use), or under HLX_BENCH_DIR. With
// HLX_BENCH_PG_URL, the same clients against PostgreSQL too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_folder.h"
#include "shot_store.h"

namespace {

namespace fs = std::filesystem;

// A shot as the front hands it over: every client its own serial, every shot
// its own ball speed, so that none is a repeat; with `flight`, the figures
// the intake computed (fixed ones: the store's cost alone is measured).
hlx_service::ShotRecord Shot(int client, std::int64_t n, bool flight) {
    hlx_service::ShotRecord shot;
    shot.received_ms = n;
    shot.from = "192.0.2.1";
    const std::string serial = "LM2-" + std::to_string(client);
    const std::string speed = std::to_string(n) + ".250000";
    shot.members = {{"SDKValidationToken", "***"}, {"Company", "Corvantis Zizere"},
                    {"DeviceType", "LM-2"},        {"DeviceSerialNumber", serial},
                    {"BallSpeed_MS", speed},       {"Elevation_DEG", "12.500000"},
                    {"ShotType", "Shot"}};
    shot.body = "{";
    for (const auto& [key, value] : shot.members) {
        shot.body += "\"" + key + "\":\"" + value + "\",\n";
    }
    shot.body += "}";
    if (flight) {
        shot.flight = hlx_service::FlightFigures{201.25, 230.5, 31.75, -4.5, -6.25, 6.75, 41.5};
        shot.flight_conditions = hlx_service::ConditionsText({});
    }
    return shot;
}

// Inserts one shot and waits for its answer.
class Client {
  public:
    bool Insert(hlx_service::ShotStore& store, hlx_service::ShotRecord shot) {
        std::unique_lock<std::mutex> lock(mutex_);
        answered_ = false;
        store.Insert(std::move(shot), [this](hlx_service::InsertResult result) {
            const std::lock_guard<std::mutex> inner(mutex_);
            stored_ = result.outcome == hlx_service::InsertOutcome::kStored;
            answered_ = true;
            done_.notify_one();
        });
        done_.wait(lock, [this] { return answered_; });
        return stored_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool answered_ = false;
    bool stored_ = false;
};

// Flushes a second on the folder's disk, with fdatasync (the call SQLite
// makes on Linux) after rewriting a few bytes; 0 when the file cannot be made.
double FlushesPerSecond(const fs::path& folder, int count) {
    const std::string file = (folder / "flush").string();
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return 0;
    }
    const char bytes[16] = "flush-rate-test";
    const auto start = std::chrono::steady_clock::now();
    int done = 0;
    while (done < count &&
           pwrite(fd, bytes, sizeof bytes, 0) == static_cast<ssize_t>(sizeof bytes) &&
           fdatasync(fd) == 0) {
        ++done;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    close(fd);
    return done / seconds.count();
}

// Runs `clients` clients of 200 shots each per iteration against the store
// and reports what its writer did. `first` numbers the shots, so that none
// repeats another.
void RunInserts(benchmark::State& state, hlx_service::ShotStore& store, int clients, bool flight,
                std::int64_t first) {
    constexpr int kShotsPerClient = 200;
    std::int64_t next = first;
    std::int64_t failed = 0;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        std::vector<int> failures(static_cast<std::size_t>(clients), 0);
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c, from = next + c * kShotsPerClient] {
                Client client;
                for (int i = 0; i < kShotsPerClient; ++i) {
                    if (!client.Insert(store, Shot(c, from + i, flight))) {
                        ++failures[static_cast<std::size_t>(c)];
                    }
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        next += static_cast<std::int64_t>(clients) * kShotsPerClient;
        for (const int f : failures) {
            failed += f;
        }
    }
    store.Close();
    const auto stats = store.Stats();
    state.SetItemsProcessed(static_cast<std::int64_t>(stats.shots_stored));
    state.counters["mean_batch"] = stats.commits > 0 ? static_cast<double>(stats.batched_shots) /
                                                           static_cast<double>(stats.commits)
                                                     : 0;
    state.counters["ms_per_commit"] =
        stats.commits > 0 ? 1000 * stats.commit_seconds / static_cast<double>(stats.commits) : 0;
    state.counters["failed"] = static_cast<double>(failed);
}

// Arguments: clients, 1 for a file database or 0 for sqlite::memory:, 1
// for shots with their flight figures or 0 without.
void BM_StoreInsert(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    const bool file = state.range(1) != 0;
    const bool flight = state.range(2) != 0;
    const BenchFolder folder("store-bench");
    auto store = hlx_service::OpenShotStore(file ? "sqlite:" + (folder.path() / "shots.db").string()
                                                 : "sqlite::memory:");
    RunInserts(state, *store, clients, flight, 0);
    // The disk's flush rate right after, so that each figure has its own.
    state.counters["disk_flushes_per_s"] = FlushesPerSecond(folder.path(), 200);
}
BENCHMARK(BM_StoreInsert)
    ->ArgNames({"clients", "file", "flight"})
    ->ArgsProduct({{1, 16, 64}, {0, 1}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same clients against PostgreSQL, at the postgresql:// URL in
// HLX_BENCH_PG_URL (skipped without it), with flight figures: run beside
// the SQLite file's figure to compare the two writers in one run. The
// database keeps its shots between runs; the shots are numbered from the
// clock, so that a run never repeats an earlier one's.
void BM_PgStoreInsert(benchmark::State& state) {
    const char* url = std::getenv("HLX_BENCH_PG_URL");
    if (url == nullptr) {
        state.SkipWithError("HLX_BENCH_PG_URL names no PostgreSQL database");
        return;
    }
    auto store = hlx_service::OpenShotStore(url);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    RunInserts(state, *store, static_cast<int>(state.range(0)), true,
               std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}
BENCHMARK(BM_PgStoreInsert)
    ->ArgName("clients")
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The disk's flush rate: rewrite a few bytes of a small file and flush it,
// with fsync (0) or with fdatasync (1), which SQLite calls on Linux; a WAL
// that overwrites its frames changes no metadata, so its flush is the
// cheaper one.
void BM_DiskFlush(benchmark::State& state) {
    const bool data_only = state.range(0) != 0;
    const BenchFolder folder("store-bench");
    const std::string file = (folder.path() / "flush").string();
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        state.SkipWithError("cannot create the flush file");
        return;
    }
    const char bytes[16] = "flush-rate-test";
    for (auto _ : state) {
        if (pwrite(fd, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes) ||
            (data_only ? fdatasync(fd) : fsync(fd)) != 0) {
            state.SkipWithError("write or fsync failed");
            break;
        }
    }
    close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DiskFlush)
    ->ArgName("fdatasync")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
