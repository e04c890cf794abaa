// /api/bays over a year of shots: read as it was (every shot of the range,
// one row at a time) and as it is (the whole days from the per-day sums,
// the partial days at the ends from the shots), on the same SQLite file in
// the same run, so that the ratio holds on a noisy machine. The store is
// seeded once: HLX_BENCH_SHOTS shots (500,000 unless set) from 20 bays over
// 365 days, in the working folder or under HLX_BENCH_DIR.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bay_figures.h"
#include "bay_reads_sql.h"
#include "bench_folder.h"
#include "shot_store.h"
#include "sqlite/bay_reads.h"
#include "sqlite/handles.h"
#include "sqlite/inserts.h"
#include "sqlite/read_pool.h"
#include "sqlite/schema.h"

namespace {

constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kStartMs = 20'000 * kDayMs;  // a midnight in 2024
constexpr int kBays = 20;

// Shot n of the year, `step_ms` after the one before, from bay n % kBays.
hlx_service::ShotRecord YearShot(std::int64_t n, std::int64_t step_ms) {
    const int bay = static_cast<int>(n % kBays);
    hlx_service::ShotRecord shot;
    shot.received_ms = kStartMs + n * step_ms;
    shot.from = "192.0.2.1";
    shot.bay = "Bay " + std::to_string(bay + 1);
    const bool putt = n % 9 == 0;
    shot.members = {{"DeviceSerialNumber", "LM2-" + std::to_string(bay)},
                    {"BallSpeed_MS", std::to_string(40 + n % 37) + ".5"},
                    {"ClubSpeed_MS", std::to_string(30 + n % 23) + ".25"},
                    {"Elevation_DEG", std::to_string(8 + n % 11) + ".0"},
                    {"ShotType", putt ? "Putt" : "Shot"}};
    shot.body = "{\"n\":" + std::to_string(n) + "}";
    if (!putt) {
        shot.flight = hlx_service::FlightFigures{201.25, 230.5, 31.75, -4.5, -6.25, 6.75, 41.5};
        shot.flight_conditions = hlx_service::ConditionsText({});
    }
    return shot;
}

// The seeded file, made on first use and removed at exit.
class SeededStore {
  public:
    SeededStore() : folder_("bays-bench"), file_((folder_.path() / "shots.db").string()) {
        const char* count = std::getenv("HLX_BENCH_SHOTS");
        Seed(count != nullptr ? std::atoll(count) : 500'000);
    }

    hlx_service::SqliteReadConnection Connect() const {
        return hlx_service::SqliteReadConnection(
            hlx_service::OpenSqlite({file_, false}, true, 2000));
    }

  private:
    void Seed(std::int64_t shots) {
        const hlx_service::SqliteDb db = hlx_service::OpenSqlite({file_, false}, false, 2000);
        hlx_service::PrepareSqliteSchema(db.get(), true);
        hlx_service::SqliteInserts inserts(db.get());
        const std::int64_t step = 365 * kDayMs / shots;
        hlx_service::ExecSqlite(db.get(), "BEGIN");
        for (std::int64_t n = 0; n < shots; ++n) {
            inserts.AddShot(YearShot(n, step));
            if (n % 20'000 == 19'999) {
                hlx_service::ExecSqlite(db.get(), "COMMIT");
                hlx_service::ExecSqlite(db.get(), "BEGIN");
            }
        }
        hlx_service::ExecSqlite(db.get(), "COMMIT");
    }

    const BenchFolder folder_;
    const std::string file_;
};

const SeededStore& Store() {
    static const SeededStore store;  // made once, on first use
    return store;
}

// The year, a partial day at each end.
hlx_service::BayQuery Year() {
    hlx_service::BayQuery query;
    query.since_ms = kStartMs + kDayMs / 3;
    query.until_ms = kStartMs + 365 * kDayMs - kDayMs / 4;
    return query;
}

// As /api/bays read before the sums: every shot of the range of each bay.
void BM_BaysFromEveryShot(benchmark::State& state) {
    hlx_service::SqliteReadConnection connection = Store().Connect();
    const hlx_service::BayQuery year = Year();
    for (auto _ : state) {
        std::int64_t shots = 0;
        for (int bay = 0; bay < kBays; ++bay) {
            sqlite3_stmt* const stmt = connection.Statement(hlx_service::FigureRowsSql());
            const hlx_service::StatementUse use(stmt);
            hlx_service::BindText(stmt, 1, "Bay " + std::to_string(bay + 1));
            hlx_service::BindInt(stmt, 2, *year.since_ms);
            hlx_service::BindInt(stmt, 3, *year.until_ms);
            hlx_service::BayFigures figures;
            std::vector<std::optional<double>> values(hlx_service::BayFigureKeys().size());
            while (hlx_service::StepSqlite(stmt)) {
                for (std::size_t i = 0; i < values.size(); ++i) {
                    values[i] = hlx_service::ColumnOptionalReal(stmt, 2 + static_cast<int>(i));
                }
                figures.Add(sqlite3_column_int(stmt, 1) != 0, sqlite3_column_int64(stmt, 0),
                            values);
            }
            hlx_service::BaySummary summary;
            figures.Into(summary);
            shots += summary.shots + summary.putts;
        }
        benchmark::DoNotOptimize(shots);
        state.counters["shots"] = static_cast<double>(shots);
    }
}
BENCHMARK(BM_BaysFromEveryShot)->Unit(benchmark::kMillisecond);

// As /api/bays reads now.
void BM_BaysFromDaySums(benchmark::State& state) {
    hlx_service::SqliteReadConnection connection = Store().Connect();
    const hlx_service::BayQuery year = Year();
    for (auto _ : state) {
        std::int64_t shots = 0;
        for (const auto& bay : hlx_service::QueryBays(connection, year)) {
            shots += bay.shots + bay.putts;
        }
        benchmark::DoNotOptimize(shots);
        state.counters["shots"] = static_cast<double>(shots);
    }
}
BENCHMARK(BM_BaysFromDaySums)->Unit(benchmark::kMillisecond);

// What keeping the sums costs a write: shots inserted into a fresh
// in-memory store, 1,000 a transaction, with the sums' triggers (1) or
// with them dropped (0).
void BM_InsertShots(benchmark::State& state) {
    constexpr int kShots = 10'000;
    for (auto _ : state) {
        state.PauseTiming();
        const hlx_service::SqliteDb db =
            hlx_service::OpenSqlite({"bays-bench-insert", true}, false, 2000);
        hlx_service::PrepareSqliteSchema(db.get(), false);
        if (state.range(0) == 0) {
            hlx_service::ExecSqlite(db.get(),
                                    "DROP TRIGGER bay_days_insert; DROP TRIGGER bay_days_delete; "
                                    "DROP TRIGGER bay_days_update_old; DROP TRIGGER "
                                    "bay_days_update_new");
        }
        hlx_service::SqliteInserts inserts(db.get());
        state.ResumeTiming();
        for (int n = 0; n < kShots; ++n) {
            if (n % 1000 == 0) {
                hlx_service::ExecSqlite(db.get(), "BEGIN");
            }
            inserts.AddShot(YearShot(n, 60'000));
            if (n % 1000 == 999) {
                hlx_service::ExecSqlite(db.get(), "COMMIT");
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kShots);
}
BENCHMARK(BM_InsertShots)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
