// /api/bays over a year of shots and over a busy day: read every shot of the
// range, one row at a time; the whole days from the per-day sums and the
// rest from the shots; and as it is now, the whole hours at the ends from
// the per-hour sums too and only the partial hours from the shots. All on
// the same SQLite file in the same run, so that the ratios hold on a noisy
// machine. The store is seeded once: HLX_BENCH_SHOTS shots (500,000 unless
// set) from 20 bays over 365 days, then a day ("today") of
// HLX_BENCH_DAY_SHOTS shots (150,000 unless set) up to 22:40 UTC, in the
// working folder or under HLX_BENCH_DIR. What keeping the sums costs an
// insert is measured on SQLite and, with HLX_BENCH_PG_URL, on PostgreSQL.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bay_figures.h"
#include "bay_range.h"
#include "bay_sums_sql.h"
#include "bench_folder.h"
#include "postgres/handles.h"
#include "postgres/inserts.h"
#include "postgres/schema.h"
#include "shot_store.h"
#include "sqlite/bay_reads.h"
#include "sqlite/handles.h"
#include "sqlite/inserts.h"
#include "sqlite/read_pool.h"
#include "sqlite/schema.h"

namespace {

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHourMs;
constexpr std::int64_t kStartMs = 20'000 * kDayMs;  // a midnight in 2024
constexpr std::int64_t kTodayMs = kStartMs + 365 * kDayMs;
constexpr std::int64_t kNowMs = kTodayMs + 22 * kHourMs + 40 * 60'000;  // 22:40 UTC
constexpr int kBays = 20;

std::int64_t FromEnv(const char* name, std::int64_t otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoll(value) : otherwise;
}

// Shot n, received at `at_ms`, from bay n % kBays.
hlx_service::ShotRecord Shot(std::int64_t n, std::int64_t at_ms) {
    const int bay = static_cast<int>(n % kBays);
    hlx_service::ShotRecord shot;
    shot.received_ms = at_ms;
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
        Seed(FromEnv("HLX_BENCH_SHOTS", 500'000), FromEnv("HLX_BENCH_DAY_SHOTS", 150'000));
    }

    hlx_service::SqliteReadConnection Connect() const {
        return hlx_service::SqliteReadConnection(
            hlx_service::OpenSqlite({file_, false}, true, 2000));
    }

  private:
    void Seed(std::int64_t year_shots, std::int64_t day_shots) {
        const hlx_service::SqliteDb db = hlx_service::OpenSqlite({file_, false}, false, 2000);
        hlx_service::PrepareSqliteSchema(db.get(), true);
        hlx_service::SqliteInserts inserts(db.get());
        const std::int64_t year_step = 365 * kDayMs / year_shots;
        const std::int64_t day_step = (kNowMs - kTodayMs) / day_shots;
        hlx_service::ExecSqlite(db.get(), "BEGIN");
        for (std::int64_t n = 0; n < year_shots + day_shots; ++n) {
            inserts.AddShot(Shot(n, n < year_shots ? kStartMs + n * year_step
                                                   : kTodayMs + (n - year_shots) * day_step));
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

// The ranges the page asks for: the year (a partial day at each end), and
// today since a local midnight (UTC-5) and since an hour ago, open-ended.
hlx_service::BayQuery Range(std::int64_t which) {
    hlx_service::BayQuery query;
    if (which == 0) {
        query.since_ms = kStartMs + kDayMs / 3;
        query.until_ms = kStartMs + 365 * kDayMs - kDayMs / 4;
    } else {
        query.since_ms = which == 1 ? kTodayMs + 5 * kHourMs : kNowMs - kHourMs;
    }
    return query;
}

// Each bay's figures over a range, read three ways: 0, every shot of it; 1,
// whole days from their sums and the rest from the shots (as before the
// per-hour sums); 2, as ReadBayRange reads it, whole hours from their sums
// too.
void BM_Bays(benchmark::State& state) {
    hlx_service::SqliteReadConnection connection = Store().Connect();
    const hlx_service::BayQuery query = Range(state.range(0));
    const std::int64_t way = state.range(1);
    for (auto _ : state) {
        std::int64_t shots = 0;
        for (int bay = 0; bay < kBays; ++bay) {
            const std::string label = "Bay " + std::to_string(bay + 1);
            hlx_service::BayRangeReads reads = hlx_service::SqliteBayRangeReads(connection, label);
            hlx_service::BaySummary summary;
            if (way == 0) {
                hlx_service::BayFigures figures;
                reads.rows(*query.since_ms,
                           query.until_ms.value_or(std::numeric_limits<std::int64_t>::max()),
                           figures);
                figures.Into(summary);
            } else {
                if (way == 1) {
                    reads.sums = [rows = reads.rows, sums = reads.sums](
                                     const hlx_service::BaySumsTable& table, std::int64_t first,
                                     std::int64_t end, hlx_service::BayFigures& figures) {
                        if (table.width_ms == kDayMs) {
                            sums(table, first, end, figures);
                        } else {
                            rows(first * table.width_ms, end * table.width_ms, figures);
                        }
                    };
                }
                hlx_service::ReadBayRange(query, reads, summary);
            }
            shots += summary.shots + summary.putts;
        }
        benchmark::DoNotOptimize(shots);
        state.counters["shots"] = static_cast<double>(shots);
    }
}
BENCHMARK(BM_Bays)
    ->ArgNames({"range", "way"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// The whole of /api/bays as the store answers it, over each range.
void BM_QueryBays(benchmark::State& state) {
    hlx_service::SqliteReadConnection connection = Store().Connect();
    const hlx_service::BayQuery query = Range(state.range(0));
    for (auto _ : state) {
        std::int64_t shots = 0;
        for (const auto& bay : hlx_service::QueryBays(connection, query)) {
            shots += bay.shots + bay.putts;
        }
        benchmark::DoNotOptimize(shots);
        state.counters["shots"] = static_cast<double>(shots);
    }
}
BENCHMARK(BM_QueryBays)->ArgName("range")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// What keeping the sums costs a write: shots inserted into a fresh store at
// schema version 4 (per-day sums), at version 5 (per-day and per-hour sums),
// or at version 5 with the sums' triggers dropped (0).
constexpr char kDropSumsTriggersSql[] =
    "DROP TRIGGER bay_sums_insert; DROP TRIGGER bay_sums_delete; "
    "DROP TRIGGER bay_sums_update_old; DROP TRIGGER bay_sums_update_new";

// Times the insert of 10,000 shots, 1,000 a transaction, into each store
// `open` makes (untimed); `exec` runs a statement on it.
template <typename Open, typename Exec>
void TimeInserts(benchmark::State& state, const Open& open, const Exec& exec) {
    constexpr int kShots = 10'000;
    for (auto _ : state) {
        state.PauseTiming();
        auto [store, inserts] = open();
        state.ResumeTiming();
        for (int n = 0; n < kShots; ++n) {
            if (n % 1000 == 0) {
                exec(store.get(), "BEGIN");
            }
            inserts->AddShot(Shot(n, kStartMs + n * 60'000));
            if (n % 1000 == 999) {
                exec(store.get(), "COMMIT");
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kShots);
}

void BM_InsertShots(benchmark::State& state) {
    const int version = static_cast<int>(state.range(0));
    TimeInserts(
        state,
        [&] {
            hlx_service::SqliteDb db =
                hlx_service::OpenSqlite({"bays-bench-insert", true}, false, 2000);
            hlx_service::PrepareSqliteSchema(db.get(), false, version == 0 ? 5 : version);
            if (version == 0) {
                hlx_service::ExecSqlite(db.get(), kDropSumsTriggersSql);
            }
            auto inserts = std::make_unique<hlx_service::SqliteInserts>(db.get());
            return std::pair{std::move(db), std::move(inserts)};
        },
        [](sqlite3* db, const char* sql) { hlx_service::ExecSqlite(db, sql); });
}
BENCHMARK(BM_InsertShots)
    ->ArgName("version")
    ->Arg(0)
    ->Arg(4)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond);

// The same on PostgreSQL, at the postgresql:// URL in HLX_BENCH_PG_URL
// (skipped without it), each run in a fresh schema bays_bench of that
// database.
void BM_PgInsertShots(benchmark::State& state) {
    const char* url = std::getenv("HLX_BENCH_PG_URL");
    if (url == nullptr) {
        state.SkipWithError("HLX_BENCH_PG_URL names no PostgreSQL database");
        return;
    }
    const int version = static_cast<int>(state.range(0));
    TimeInserts(
        state,
        [&] {
            hlx_service::PgConn connection = hlx_service::ConnectPg(url);
            hlx_service::ExecPgScript(connection.get(),
                                      "SET client_min_messages = warning; DROP SCHEMA IF EXISTS "
                                      "bays_bench CASCADE; CREATE SCHEMA bays_bench; SET "
                                      "search_path = bays_bench");
            hlx_service::PreparePgSchema(connection.get(), version == 0 ? 5 : version);
            if (version == 0) {
                hlx_service::ExecPgScript(connection.get(),
                                          "DROP TRIGGER bay_sums_change ON shots; "
                                          "DROP TRIGGER bay_sums_add ON shots");
            }
            auto inserts = std::make_unique<hlx_service::PgInserts>(connection.get());
            return std::pair{std::move(connection), std::move(inserts)};
        },
        [](PGconn* connection, const char* sql) { hlx_service::ExecPg(connection, sql); });
}
// Wall time: the server's work is not the bench's CPU.
BENCHMARK(BM_PgInsertShots)
    ->ArgName("version")
    ->Arg(0)
    ->Arg(4)
    ->Arg(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
