// The per-bay, per-day and per-hour sums on SQLite: the bays' figures read
// from them equal those computed from the shots, as shots arrive, after a
// flight recompute changes the flight of every shot, after shots are
// deleted, in version 3, 4 and 5 files brought forward, and filled again
// in batches.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bay_figures.h"
#include "bay_sums_refill.h"
#include "bay_sums_sql.h"
#include "service/bay_days_fixture.h"
#include "shot_store.h"
#include "sqlite/handles.h"
#include "sqlite/inserts.h"
#include "sqlite/schema.h"
#include "store_fixtures.h"

namespace {

namespace fs = std::filesystem;
using bay_days_fixture::ExpectBaysAsComputed;
using bay_days_fixture::kDay0;
using bay_days_fixture::Seed;

hlx_service::StoreSettings Conditions(double temperature_c) {
    hlx_service::StoreSettings settings;
    settings.flight.conditions.temperature_c = temperature_c;
    return settings;
}

TEST(BayDays, FiguresFromTheSumsEqualThoseComputedFromTheShots) {
    store_fixtures::TempFolder folder;
    const std::string database = "sqlite:" + (folder.path() / "shots.db").string();
    {
        auto store = hlx_service::OpenShotStore(database, Conditions(25));
        Seed(*store, Conditions(25).flight.conditions);
        bay_days_fixture::ExpectBeyondFiguresKept(*store);
        ExpectBaysAsComputed(*store);
    }
    // Other conditions: every flight is computed again, and the sums follow.
    auto store = hlx_service::OpenShotStore(database, Conditions(5));
    ExpectBaysAsComputed(*store);

    // Shots taken out (by hand here) leave the sums as the remaining shots.
    store->Close();
    {
        const auto db =
            hlx_service::OpenSqlite({(folder.path() / "shots.db").string(), false}, false, 2000);
        const std::string sql =
            "DELETE FROM shots WHERE id % 3 = 0 OR received_ms <= " + std::to_string(kDay0);
        hlx_service::ExecSqlite(db.get(), sql.c_str());
    }
    store = hlx_service::OpenShotStore(database, Conditions(5));
    ExpectBaysAsComputed(*store);
}

// Versions 3, 4 and 5 as this code makes them, their shots written by the
// insert the writer runs (whose columns later versions leave as they are):
// each step fills the sums it brings and says so. Version 5's triggers
// made the squares of the seed's largest values infinite, so that taking
// one out failed; brought forward, the sums are filled again and the
// flight of every shot can be computed again.
TEST(BayDays, EarlierFilesAreBroughtForwardWithTheirSumsFilled) {
    std::vector<bay_days_fixture::EarlierVersion> versions(
        std::begin(bay_days_fixture::kEarlierVersions),
        std::end(bay_days_fixture::kEarlierVersions));
    versions.push_back({5, {"day", "hour"}});
    for (const auto& c : versions) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        store_fixtures::TempFolder folder;
        const fs::path file = folder.path() / "shots.db";
        {
            const auto db = hlx_service::OpenSqlite({file.string(), false}, false, 2000);
            hlx_service::PrepareSqliteSchema(db.get(), true, c.version);
            hlx_service::SqliteInserts inserts(db.get());
            hlx_service::ExecSqlite(db.get(), "BEGIN");
            for (const auto& shot : bay_days_fixture::SeedShots(Conditions(25).flight.conditions)) {
                EXPECT_EQ(inserts.AddShot(shot.record).repeat_of.has_value(), shot.repeat);
            }
            hlx_service::ExecSqlite(db.get(), "COMMIT");
        }
        std::vector<std::string> lines;
        hlx_service::StoreSettings settings = Conditions(25);
        settings.flight.log = [&](const std::string& line) { lines.push_back(line); };
        auto store = hlx_service::OpenShotStore("sqlite:" + file.string(), settings);
        ExpectBaysAsComputed(*store);
        bay_days_fixture::ExpectFilledLines(lines, c.filled);
        bay_days_fixture::ExpectRefilledLine(lines);

        // New shots after the migration are kept in the sums too.
        Seed(*store, Conditions(25).flight.conditions, 30, kDay0 + 2 * bay_days_fixture::kDay);
        ExpectBaysAsComputed(*store);

        if (c.version != versions.back().version) {
            continue;
        }
        // Other conditions take every shot out of the sums and in again.
        store.reset();
        store = hlx_service::OpenShotStore("sqlite:" + file.string(), Conditions(5));
        ExpectBaysAsComputed(*store);
    }
}

// The sums filled again a few shots at a time, each batch whole days and
// said in the log, equal those filled at once.
TEST(BayDays, SumsFilledAgainInBatchesEqualThoseComputedFromTheShots) {
    store_fixtures::TempFolder folder;
    const fs::path file = folder.path() / "shots.db";
    {
        auto store = hlx_service::OpenShotStore("sqlite:" + file.string(), Conditions(25));
        Seed(*store, Conditions(25).flight.conditions);
    }
    std::vector<std::string> lines;
    {
        const auto db = hlx_service::OpenSqlite({file.string(), false}, false, 2000);
        hlx_service::BaySumsRefillDb refill;
        refill.exec = [&](const std::string& sql) {
            hlx_service::ExecSqlite(db.get(), sql.c_str());
        };
        refill.number = [&](const std::string& sql) {
            const auto stmt = hlx_service::PrepareSqlite(db.get(), sql, false);
            return hlx_service::StepSqlite(stmt.get())
                       ? hlx_service::ColumnOptionalInt(stmt.get(), 0)
                       : std::nullopt;
        };
        hlx_service::ExecSqlite(db.get(), "BEGIN");
        hlx_service::RefillBaySums(refill, 7, hlx_service::kFigureValueLimit,
                                   [&](const std::string& line) { lines.push_back(line); });
        hlx_service::ExecSqlite(db.get(), "COMMIT");
    }
    // Each of the seed's days holds more than 7 shots: a batch a day.
    EXPECT_GT(lines.size(), 3u);
    bay_days_fixture::ExpectRefilledLine(lines);
    auto store = hlx_service::OpenShotStore("sqlite:" + file.string(), Conditions(25));
    ExpectBaysAsComputed(*store);
}

}  // namespace
