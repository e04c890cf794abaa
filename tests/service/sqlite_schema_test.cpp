// The SQLite store's schema: created from nothing at the current version with
// a typed column per member, and files it must not take refused untouched.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "service/flight_fixture.h"
#include "shot_store.h"
#include "sqlite/bay_reads.h"
#include "sqlite/handles.h"
#include "sqlite/inserts.h"
#include "sqlite/queries.h"
#include "sqlite/read_pool.h"
#include "sqlite/schema.h"
#include "sqlite/store.h"
#include "store_fixtures.h"
#include "stored_members.h"

namespace {

namespace fs = std::filesystem;

hlx_service::SqliteDb OpenRaw(const fs::path& file) {
    return hlx_service::OpenSqlite({file.string(), false}, false, 2000);
}

std::int64_t UserVersion(const fs::path& file) {
    const auto db = OpenRaw(file);
    const auto stmt = hlx_service::PrepareSqlite(db.get(), "PRAGMA user_version");
    return hlx_service::StepSqlite(stmt.get()) ? sqlite3_column_int64(stmt.get(), 0) : -1;
}

TEST(SqliteSchema, ANewOrEmptyFileBecomesTheCurrentSchema) {
    for (const bool empty_file : {false, true}) {
        store_fixtures::TempFolder folder;
        const fs::path file = folder.path() / "shots.db";
        if (empty_file) {
            store_fixtures::WriteBytes(file, "");
        }
        hlx_service::OpenShotStore("sqlite:" + file.string())->Close();
        EXPECT_EQ(UserVersion(file), hlx_service::kSqliteSchemaVersion);

        // One column per member but the token, typed as the rules type its value.
        const auto db = OpenRaw(file);
        const auto stmt = hlx_service::PrepareSqlite(db.get(), "PRAGMA table_info(shots)");
        std::map<std::string, std::string> declared;
        while (hlx_service::StepSqlite(stmt.get())) {
            declared[hlx_service::ColumnText(stmt.get(), 1)] =
                hlx_service::ColumnText(stmt.get(), 2);
        }
        EXPECT_EQ(declared.count("SDKValidationToken"), 0u);
        for (const auto& member : hlx_service::StoredMembers()) {
            const char* type = member.type == hlx_service::ColumnType::kReal      ? "REAL"
                               : member.type == hlx_service::ColumnType::kInteger ? "INTEGER"
                                                                                  : "TEXT";
            EXPECT_EQ(declared[std::string(member.key)], type) << member.key;
        }
        const auto mode = hlx_service::PrepareSqlite(db.get(), "PRAGMA journal_mode");
        ASSERT_TRUE(hlx_service::StepSqlite(mode.get()));
        EXPECT_EQ(hlx_service::ColumnText(mode.get(), 0), "wal");
    }
}

// The shots are the range's: a new database and its -wal, -shm and lock
// files are for the service's user and group alone, whatever umask it was started
// with; a file that exists keeps the mode its owner gave it.
TEST(SqliteSchema, ANewDatabaseIsReadableByItsOwnerAndGroupOnly) {
    struct UmaskGuard {
        mode_t before = ::umask(0);
        ~UmaskGuard() { ::umask(before); }
    } open_umask;
    store_fixtures::TempFolder folder;
    const fs::path file = folder.path() / "shots.db";
    {
        const auto store = hlx_service::OpenShotStore("sqlite:" + file.string());
        ASSERT_EQ(store_fixtures::InsertAndWait(
                      *store, store_fixtures::MakeShot("LM-1", 1000, {{"BallSpeed_MS", "40"}}))
                      .outcome,
                  hlx_service::InsertOutcome::kStored);
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            ++files;
            EXPECT_EQ(entry.status().permissions(),
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
                << entry.path();
        }
        EXPECT_EQ(files, 4u);  // the database, its -wal, its -shm and its writer lock
        store->Close();
    }
    const fs::path kept = folder.path() / "kept.db";
    store_fixtures::WriteBytes(kept, "");
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
    hlx_service::OpenShotStore("sqlite:" + kept.string())->Close();
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(SqliteSchema, TheRepeatCheckSeeksAnIndexInsteadOfScanning) {
    store_fixtures::TempFolder folder;
    const fs::path file = folder.path() / "shots.db";
    hlx_service::OpenShotStore("sqlite:" + file.string())->Close();
    const auto db = OpenRaw(file);
    const auto plan = hlx_service::PrepareSqlite(
        db.get(), std::string("EXPLAIN QUERY PLAN ") + hlx_service::kFindFirstShotSql);
    std::string steps;
    while (hlx_service::StepSqlite(plan.get())) {
        steps += hlx_service::ColumnText(plan.get(), 3) + "\n";
    }
    EXPECT_NE(steps.find("SEARCH shots USING INDEX shots_repeat_check (DeviceSerialNumber=? AND "
                         "body_fingerprint=? AND received_ms>? AND received_ms<?)"),
              std::string::npos)
        << steps;
    EXPECT_EQ(steps.find("SCAN"), std::string::npos) << steps;
}

// The query plan of every statement a connection has run, one step a line.
std::string Plans(const fs::path& file, const hlx_service::SqliteReadConnection& connection) {
    const auto db = OpenRaw(file);
    std::string steps;
    for (const std::string& sql : connection.Prepared()) {
        const auto plan = hlx_service::PrepareSqlite(db.get(), "EXPLAIN QUERY PLAN " + sql);
        while (hlx_service::StepSqlite(plan.get())) {
            steps += hlx_service::ColumnText(plan.get(), 3) + "\n";
        }
    }
    return steps;
}

TEST(SqliteSchema, ThePagesReadsSeekIndexesInsteadOfScanningShots) {
    store_fixtures::TempFolder folder;
    const fs::path file = folder.path() / "shots.db";
    {
        auto store = hlx_service::OpenShotStore("sqlite:" + file.string());
        for (int i = 0; i < 40; ++i) {
            store_fixtures::InsertAndWait(
                *store, store_fixtures::MakeShot("LM2-" + std::to_string(i % 4), 1000 + i * 60'000,
                                                 {{"BallSpeed_MS", std::to_string(40 + i)}},
                                                 i % 5 == 0, i % 2 ? "Bay 1" : "Bay 2"));
        }
    }
    hlx_service::SqliteReadConnection connection(
        hlx_service::OpenSqlite({file.string(), false}, true, 2000));
    // The overview, a bay's sessions, figures, shots (the table and the
    // CSV's pages) and the refusals, as the page asks for them.
    hlx_service::BayQuery today;
    today.since_ms = 600'000;
    hlx_service::QueryBays(connection, today);
    hlx_service::BayQuery session = today;
    session.bay = "Bay 1";
    session.until_ms = 2'000'000;
    hlx_service::QueryBays(connection, session);
    hlx_service::SessionQuery sessions;
    sessions.bay = "Bay 1";
    hlx_service::QuerySessions(connection, sessions);
    sessions.until_ms = 2'000'000;
    hlx_service::QuerySessions(connection, sessions);
    hlx_service::ShotQuery shots;
    shots.bay = "Bay 1";
    shots.since_ms = 600'000;
    shots.until_ms = 2'000'000;
    shots.repeats = true;
    shots.limit = 500;
    hlx_service::QueryShots(connection, shots);
    shots.before_id = 30;
    hlx_service::QueryShots(connection, shots);
    hlx_service::QueryRejections(connection, 20);

    const std::string steps = Plans(file, connection);
    EXPECT_EQ(steps.find("SCAN shots"), std::string::npos) << steps;
    EXPECT_NE(steps.find("SEARCH shots USING INDEX shots_by_bay (<expr>=? AND received_ms>? AND "
                         "received_ms<?)"),
              std::string::npos)
        << steps;
    // The one scan: refusals, read newest first by their key under a LIMIT,
    // so that it stops at the page.
    EXPECT_EQ(steps.find("SCAN"), steps.find("SCAN rejections\n")) << steps;
    EXPECT_EQ(steps.find("SCAN", steps.find("SCAN") + 1), std::string::npos) << steps;
}

TEST(SqliteSchema, AnOlderSchemaIsBroughtForwardWithItsShots) {
    store_fixtures::TempFolder folder;
    const fs::path file = folder.path() / "shots.db";
    {
        const auto db = OpenRaw(file);
        hlx_service::PrepareSqliteSchema(db.get(), true, 1);
        hlx_service::ExecSqlite(db.get(),
                                "INSERT INTO shots (received_ms, sender, bay, body, "
                                "body_fingerprint, \"DeviceSerialNumber\", \"BallSpeed_MS\") "
                                "VALUES (5000, '192.0.2.1', 'Bay 3', '{}', 1, 'LM2-3', 61.5)");
    }
    ASSERT_EQ(UserVersion(file), 1);
    auto store = hlx_service::OpenShotStore("sqlite:" + file.string());
    EXPECT_EQ(UserVersion(file), hlx_service::kSqliteSchemaVersion);
    const auto bays = store->Bays({});
    ASSERT_EQ(bays.size(), 1u);
    EXPECT_EQ(bays[0].bay, "Bay 3");
    EXPECT_EQ(bays[0].shots, 1);
    EXPECT_DOUBLE_EQ(bays[0].shot_measures[0].mean, 61.5);
    const auto db = OpenRaw(file);
    // The bay's index, with repeat_of in it for the reads that leave repeats out.
    const auto index = hlx_service::PrepareSqlite(
        db.get(), "SELECT sql FROM sqlite_schema WHERE name = 'shots_by_bay'");
    ASSERT_TRUE(hlx_service::StepSqlite(index.get()));
    EXPECT_NE(hlx_service::ColumnText(index.get(), 0).find("received_ms, repeat_of)"),
              std::string::npos);
}

// The flight columns' model and conditions as the rows hold them: "model
// conditions count" per distinct pair.
std::string FlightBasis(const fs::path& file) {
    const auto db = OpenRaw(file);
    const auto stmt = hlx_service::PrepareSqlite(
        db.get(),
        "SELECT flight_model, flight_conditions, count(*) FROM shots GROUP BY 1, 2 ORDER BY 1, 2");
    std::string text;
    while (hlx_service::StepSqlite(stmt.get())) {
        text += hlx_service::ColumnText(stmt.get(), 0) + " " +
                hlx_service::ColumnText(stmt.get(), 1) + " " +
                hlx_service::ColumnText(stmt.get(), 2) + "\n";
    }
    return text;
}

TEST(SqliteSchema, AVersion2FileGetsTheFlightOfEveryShotAndAChangeOfConditionsComputesItAgain) {
    store_fixtures::TempFolder folder;
    const fs::path file = folder.path() / "shots.db";
    fs::copy_file(HLX_STORE_V2, file);
    ASSERT_EQ(UserVersion(file), 2);
    // 2,048 shots: three batches of the recompute.
    {
        const auto db = OpenRaw(file);
        const std::string doubling =
            flight_fixture::DoublingSql(flight_fixture::CopiedColumns(db.get()));
        for (int i = 0; i < 8; ++i) {
            hlx_service::ExecSqlite(db.get(), doubling.c_str());
        }
    }
    constexpr std::size_t kShots = 2048;
    const std::string model = std::to_string(hlx_service::kBallFlightModelVersion);

    hlx_service::FlightConditions conditions;  // the defaults
    flight_fixture::LogLines log;
    {
        auto store = hlx_service::OpenSqliteShotStore(file.string(), {}, {conditions, log.Log()});
        EXPECT_EQ(UserVersion(file), hlx_service::kSqliteSchemaVersion);
        flight_fixture::ExpectRecomputeLines(log.lines, kShots);
        flight_fixture::ExpectFixtureFlights(*store, conditions, kShots);
    }
    EXPECT_EQ(FlightBasis(file), model + " alt=0;t=25;rh=50;ground=medium 2048\n");

    // Opened again under the same conditions: nothing to compute, nothing said.
    log.lines.clear();
    hlx_service::OpenSqliteShotStore(file.string(), {}, {conditions, log.Log()})->Close();
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();

    // A range higher up, on firm ground: every shot computed again.
    conditions.altitude_m = 1600;
    conditions.ground = hlx_service::Ground::kFirm;
    auto store = hlx_service::OpenSqliteShotStore(file.string(), {}, {conditions, log.Log()});
    flight_fixture::ExpectRecomputeLines(log.lines, kShots);
    flight_fixture::ExpectFixtureFlights(*store, conditions, kShots);
    EXPECT_EQ(FlightBasis(file), model + " alt=1600;t=25;rh=50;ground=firm 2048\n");
}

// A start whose conditions did not change looks only for shots stored
// without flight, through their partial index, whatever the store's size.
TEST(SqliteSchema, AStartWithTheSameConditionsSeeksOnlyShotsStoredWithoutFlight) {
    store_fixtures::TempFolder folder;
    const fs::path file = folder.path() / "shots.db";
    hlx_service::OpenShotStore("sqlite:" + file.string())->Close();
    const auto db = OpenRaw(file);
    const hlx_service::StaleRowsSql unset = hlx_service::StaleRows(false, "IS NOT", '?');
    for (const std::string& sql : {unset.count, unset.batch}) {
        const auto plan = hlx_service::PrepareSqlite(db.get(), "EXPLAIN QUERY PLAN " + sql);
        std::string steps;
        while (hlx_service::StepSqlite(plan.get())) {
            steps += hlx_service::ColumnText(plan.get(), 3) + "\n";
        }
        EXPECT_NE(steps.find("shots_flight_unset"), std::string::npos) << sql << "\n" << steps;
        EXPECT_EQ(steps.find("SCAN shots\n"), std::string::npos) << sql << "\n" << steps;
    }
}

TEST(SqliteSchema, RefusesFilesItMustNotTakeAndLeavesThemAsTheyAre) {
    struct Case {
        const char* name;
        const char* setup_sql;  // builds an SQLite database, or
        std::string bytes;      // writes these bytes
        const char* message;    // a part of the error text
    };
    const Case cases[] = {
        {"a newer schema", "CREATE TABLE shots (id INTEGER); PRAGMA user_version=99;", "", "newer"},
        {"another program's database", "CREATE TABLE things (name TEXT);", "", "something else"},
        {"not a database", nullptr, std::string(5000, 'x') + "\n", "not an SQLite database"},
        {"a text file", nullptr, "serial,bay\nLM2-1,Bay 1\n", "not an SQLite database"},
    };
    for (const Case& c : cases) {
        store_fixtures::TempFolder folder;
        const fs::path file = folder.path() / "shots.db";
        if (c.setup_sql != nullptr) {
            hlx_service::ExecSqlite(OpenRaw(file).get(), c.setup_sql);
        } else {
            store_fixtures::WriteBytes(file, c.bytes);
        }
        const std::string before = store_fixtures::ReadBytes(file);
        try {
            hlx_service::OpenShotStore("sqlite:" + file.string());
            ADD_FAILURE() << c.name << ": opened";
        } catch (const hlx_service::StoreOpenError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.name << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << c.name;
        }
        EXPECT_EQ(store_fixtures::ReadBytes(file), before) << c.name;
        EXPECT_FALSE(fs::exists(file.string() + "-wal")) << c.name;
    }
}

}  // namespace
