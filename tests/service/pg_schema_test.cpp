// The PostgreSQL schema: migrated forward from nothing or an older version,
// a newer or foreign one refused untouched, instances starting together, the
// shots table partitioned by month; and the database URL shown without its
// password.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "bay_reads_sql.h"
#include "body_fingerprint.h"
#include "pg_fixture.h"
#include "postgres/inserts.h"
#include "postgres/schema.h"
#include "service/flight_fixture.h"
#include "sqlite/handles.h"
#include "store_fixtures.h"

namespace {

using hlx_service::InsertOutcome;
using store_fixtures::InsertAndWait;
using store_fixtures::MakeShot;

using PgSchema = PgTest;

const std::string kCurrent = std::to_string(hlx_service::kPgSchemaVersion);

// Tables, their columns and indexes as the catalog lists them: a database's
// schema in one text, to see that nothing changed.
constexpr const char* kSchemaText =
    "SELECT coalesce(string_agg(x, ' ' ORDER BY x), '') FROM ("
    " SELECT table_name || '.' || column_name || ':' || data_type AS x"
    "   FROM information_schema.columns WHERE table_schema = 'public'"
    " UNION ALL SELECT indexname FROM pg_indexes WHERE schemaname = 'public'"
    " UNION ALL SELECT 'version ' || version FROM shot_store_schema) s";

TEST_F(PgSchema, TakesAnEmptyOrAnOlderDatabaseToTheCurrentSchemaKeepingItsShots) {
    std::int64_t old_id = 0;
    {
        const hlx_service::PgConn connection = Connect();
        hlx_service::PreparePgSchema(connection.get(), 1);
        EXPECT_EQ(Ask("SELECT version FROM shot_store_schema"), "1");
        EXPECT_EQ(Ask("SELECT count(*) FROM pg_indexes WHERE indexname = 'shots_by_bay'"), "0");
        // A row as version 1 writes it (the writer of today has more columns).
        const std::string body =
            MakeShot("SN", 1000, {{"BallSpeed_MS", "1.5"}}, false, "Bay 1").body;
        const auto row = hlx_service::ExecPg(
            connection.get(),
            "INSERT INTO shots (received_ms, sender, bay, body, body_fingerprint,"
            " \"DeviceSerialNumber\", \"BallSpeed_MS\", \"ShotType\")"
            " VALUES (1000, '192.0.2.7', 'Bay 1', $1, $2, 'SN', 1.5, 'Shot') RETURNING id",
            {body, hlx_service::PgNumber(hlx_service::BodyFingerprint(body))});
        old_id = hlx_service::PgInt(row.get(), 0, 0);
    }
    auto store = Open();
    EXPECT_EQ(Ask("SELECT version FROM shot_store_schema"), kCurrent);
    const std::string migrated = Ask(kSchemaText);

    // The same as a database made current from nothing.
    url_ = server().CreateDatabase();
    Open()->Close();
    EXPECT_EQ(Ask(kSchemaText), migrated);
    EXPECT_NE(migrated.find("shots_by_bay"), std::string::npos) << migrated;
    EXPECT_NE(Ask("SELECT indexdef FROM pg_indexes WHERE indexname = 'shots_by_bay'")
                  .find("received_ms, repeat_of)"),
              std::string::npos);
    EXPECT_NE(migrated.find("shots_repeat_check"), std::string::npos) << migrated;
    EXPECT_NE(migrated.find("shots.BallSpeed_MS:double precision"), std::string::npos);
    EXPECT_NE(migrated.find("rejections.reasons:text"), std::string::npos);

    const auto page = store->Shots({});
    ASSERT_EQ(page.shots.size(), 1u);
    EXPECT_EQ(page.shots[0].id, old_id);
    EXPECT_EQ(store->Bays({}).at(0).bay, "Bay 1");
    EXPECT_EQ(InsertAndWait(*store, MakeShot("SN", 2000, {{"BallSpeed_MS", "1.5"}}, false, "Bay 1"))
                  .repeat_of,
              old_id);
}

TEST_F(PgSchema, RefusesANewerSchemaOrAnotherApplicationsTablesAndLeavesThemAlone) {
    const std::pair<const char*, const char*> cases[] = {
        {"newer",
         "CREATE TABLE shot_store_schema (version INTEGER NOT NULL);"
         " INSERT INTO shot_store_schema VALUES (99)"},
        {"foreign",
         "CREATE TABLE shot_store_schema (version INTEGER);"
         " DROP TABLE shot_store_schema; CREATE TABLE shots (x INTEGER)"},
    };
    for (const auto& [name, setup] : cases) {
        url_ = server().CreateDatabase();
        hlx_service::ExecPgScript(Connect().get(), setup);
        const auto tables = [this] {
            return Ask(
                "SELECT string_agg(table_name || '.' || column_name, ' ')"
                " FROM information_schema.columns WHERE table_schema = 'public'");
        };
        const std::string before = tables();
        EXPECT_THROW(Open(), hlx_service::StoreOpenError) << name;
        EXPECT_EQ(tables(), before) << name;
        // The session lock was given back: another look is refused the same way.
        EXPECT_THROW(Open(), hlx_service::StoreOpenError) << name;
    }
    try {
        Open();
    } catch (const hlx_service::StoreOpenError& error) {
        EXPECT_NE(std::string(error.what()).find("something else"), std::string::npos)
            << error.what();
    }
}

TEST_F(PgSchema, InstancesStartingTogetherMigrateOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> opened{0};
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&] {
            try {
                Open()->Close();
                ++opened;
            } catch (const hlx_service::StoreOpenError& error) {
                ADD_FAILURE() << error.what();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(opened.load(), 6);
    EXPECT_EQ(Ask("SELECT string_agg(version::text, ',') FROM shot_store_schema"), kCurrent);
}

// Each per-bay read and the repeat check can seek an index: with sequential
// scans priced out, a plan without one means the statement and the index
// disagree (an expression, a collation), whatever the table's size.
TEST_F(PgSchema, EveryBayReadAndTheRepeatCheckSeekTheirIndex) {
    Open()->Close();
    const hlx_service::PgConn connection = Connect();
    hlx_service::ExecPg(connection.get(), "SET enable_seqscan = off");
    const auto dollars = [](std::string sql) {
        std::replace(sql.begin(), sql.end(), '?', '$');
        return sql;
    };
    // Which index is the planner's to choose (the time's, for a short range):
    // each must seek one.
    struct Statement {
        std::string types, sql;
    };
    const Statement statements[] = {
        {"(text)", dollars(hlx_service::kNextLabelSql)},
        {"(text)", dollars(hlx_service::kLatestSql)},
        {"(text, bigint)", dollars(hlx_service::kSessionRowsSql)},
        {"(text, bigint, bigint)", dollars(hlx_service::FigureRowsSql())},
    };
    int n = 0;
    for (const auto& [types, sql] : statements) {
        const std::string name = "read" + std::to_string(++n);
        hlx_service::ExecPg(connection.get(), "PREPARE " + name + types + " AS " + sql);
        std::string args = "('Bay 1'";
        for (std::size_t comma = types.find(','); comma != std::string::npos;
             comma = types.find(',', comma + 1)) {
            args += types.compare(comma + 2, 4, "text") == 0 ? ", 'x'" : ", 1";
        }
        const auto plan =
            hlx_service::ExecPg(connection.get(), "EXPLAIN EXECUTE " + name + args + ")");
        std::string text;
        for (int row = 0; row < PQntuples(plan.get()); ++row) {
            text += hlx_service::PgText(plan.get(), row, 0) + "\n";
        }
        EXPECT_NE(text.find("Index Cond"), std::string::npos) << sql << "\n" << text;
        EXPECT_EQ(text.find("Seq Scan"), std::string::npos) << sql << "\n" << text;
    }

    // A shot's day of sums, as the triggers find it: by the whole key, the
    // shot's label (which compares byte by byte) included.
    const auto day_row = hlx_service::ExecPg(
        connection.get(),
        "EXPLAIN UPDATE bay_days SET shots = shots WHERE label = (SELECT coalesce(bay, "
        "\"DeviceSerialNumber\") FROM shots LIMIT 1) AND day = 1 AND putt = 0");
    std::string day_plan;
    for (int row = 0; row < PQntuples(day_row.get()); ++row) {
        day_plan += hlx_service::PgText(day_row.get(), row, 0) + "\n";
    }
    EXPECT_NE(day_plan.find("Index Cond: ((label = "), std::string::npos) << day_plan;

    // A start with unchanged conditions: only the shots stored without flight.
    const hlx_service::StaleRowsSql unset = hlx_service::StaleRows(false, "IS DISTINCT FROM", '$');
    const std::pair<std::string, std::string> starts[] = {{"count", unset.count},
                                                          {"batch(bigint, bigint)", unset.batch}};
    for (const auto& [name, sql] : starts) {
        hlx_service::ExecPg(connection.get(), "PREPARE " + name + " AS " + sql);
        const auto plan = hlx_service::ExecPg(
            connection.get(), "EXPLAIN EXECUTE " + name.substr(0, 5) +
                                  (name == "count" ? std::string() : std::string("(0, 1000)")));
        std::string text;
        for (int row = 0; row < PQntuples(plan.get()); ++row) {
            text += hlx_service::PgText(plan.get(), row, 0) + "\n";
        }
        EXPECT_NE(text.find("shots_flight_unset"), std::string::npos) << sql << "\n" << text;
        EXPECT_EQ(text.find("Seq Scan"), std::string::npos) << sql << "\n" << text;
    }

    // The insert as the writer prepares it, with the repeat check in it: a
    // run of one shot, each parameter an array.
    const hlx_service::PgInserts inserts(connection.get());
    std::string args = "('{1}', '{x}', '{x}', '{x}', '{1}'";
    for (const auto& member : hlx_service::StoredMembers()) {
        args += member.type == hlx_service::ColumnType::kText ? ", '{x}'" : ", '{1}'";
    }
    for (std::size_t i = 0; i <= hlx_service::kFlightColumns.size(); ++i) {
        args += ", '{1}'";  // the figures, the model
    }
    args += ", '{x}'";  // the conditions
    // The plan the writer's connection keeps: the one made for any values.
    hlx_service::ExecPg(connection.get(), "SET plan_cache_mode = force_generic_plan");
    const auto plan =
        hlx_service::ExecPg(connection.get(), "EXPLAIN EXECUTE hlx_insert_shots" + args + ")");
    std::string text;
    for (int row = 0; row < PQntuples(plan.get()); ++row) {
        text += hlx_service::PgText(plan.get(), row, 0) + "\n";
    }
    // The serial's index: under load the time's holds every recent shot.
    EXPECT_NE(text.find("shots_repeat_check"), std::string::npos) << text;
    EXPECT_EQ(text.find("Seq Scan"), std::string::npos) << text;
}

TEST_F(PgSchema, WorksOnShotsPartitionedByMonth) {
    const std::int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    const std::int64_t old_ms = 1'600'000'000'000;  // 2020
    const store_fixtures::Members speed = {{"BallSpeed_MS", "42.000000"}};
    std::int64_t old_id = 0, recent_id = 0;
    {
        auto store = Open();
        old_id = InsertAndWait(*store, MakeShot("SN", old_ms, speed, false, "Bay 1")).id;
        recent_id = InsertAndWait(*store, MakeShot("SN", now_ms, speed, false, "Bay 1")).id;
    }
    std::ifstream file(HLX_PARTITION_SQL);
    ASSERT_TRUE(file) << HLX_PARTITION_SQL;
    const std::string ddl((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    hlx_service::ExecPgScript(Connect().get(), ddl.c_str());
    EXPECT_EQ(Ask("SELECT relkind FROM pg_class WHERE relname = 'shots'"), "p");
    EXPECT_EQ(Ask("SELECT count(*) FROM pg_inherits WHERE inhparent = 'shots'::regclass"), "4");
    EXPECT_EQ(Ask("SELECT count(*) FROM shots_before"), "1");

    auto store = Open();
    EXPECT_EQ(Ask("SELECT version FROM shot_store_schema"), kCurrent);
    const auto old_again =
        InsertAndWait(*store, MakeShot("SN", old_ms + 60'000, speed, false, "Bay 1"));
    EXPECT_EQ(old_again.repeat_of, old_id);
    const auto next = InsertAndWait(*store, MakeShot("SN", now_ms + 1000, {}, false, "Bay 1"));
    ASSERT_EQ(next.outcome, InsertOutcome::kStored) << next.error;
    EXPECT_GT(next.id, recent_id + 1);  // after the repeat's id
    EXPECT_EQ(InsertAndWait(*store, MakeShot("SN", now_ms + 2000, {}, false, "Bay 1")).repeat_of,
              next.id);
    // A shot of a month that has no partition is kept too.
    const auto far = InsertAndWait(*store, MakeShot("SN", now_ms + 400LL * 24 * 3600 * 1000, {}));
    EXPECT_EQ(far.outcome, InsertOutcome::kStored) << far.error;
    EXPECT_EQ(Ask("SELECT count(*) FROM shots_other"), "1");

    EXPECT_EQ(store->Shots({}).shots.size(), 4u);
    hlx_service::ShotQuery recent;
    recent.since_ms = now_ms - 1000;
    recent.repeats = true;
    EXPECT_EQ(store->Shots(recent).shots.size(), 4u);
    const auto bays = store->Bays({});
    ASSERT_EQ(bays.size(), 2u);  // Bay 1, and the far shot's unmapped serial
    EXPECT_EQ(bays[0].shots, 3);
    hlx_service::SessionQuery sessions;
    sessions.bay = "Bay 1";
    EXPECT_EQ(store->Sessions(sessions).sessions.size(), 2u);
}

// Copies the SQLite fixture's shots into `connection`'s database, at
// version 2, and doubles them 8 times: 2,048 shots.
void CopyFixtureShots(PGconn* connection) {
    const hlx_service::SqliteDb db = hlx_service::OpenSqlite({HLX_STORE_V2, false}, true, 2000);
    const std::vector<std::string> columns = flight_fixture::CopiedColumns(db.get());
    std::string list, params;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        list += (i ? ", " : "") + columns[i];
        params += (i ? ", $" : "$") + std::to_string(i + 1);
    }
    const auto rows =
        hlx_service::PrepareSqlite(db.get(), "SELECT " + list + " FROM shots ORDER BY id", false);
    while (hlx_service::StepSqlite(rows.get())) {
        std::vector<hlx_service::PgParam> values;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            values.push_back(hlx_service::ColumnOptionalText(rows.get(), static_cast<int>(i)));
        }
        hlx_service::ExecPg(connection, "INSERT INTO shots (" + list + ") VALUES (" + params + ")",
                            values);
    }
    for (int i = 0; i < 8; ++i) {
        hlx_service::ExecPg(connection, flight_fixture::DoublingSql(columns));
    }
}

TEST_F(PgSchema, AVersion2DatabaseGetsTheFlightOfEveryShotAndAChangeOfConditionsComputesItAgain) {
    {
        const hlx_service::PgConn connection = Connect();
        hlx_service::PreparePgSchema(connection.get(), 2);
        CopyFixtureShots(connection.get());
    }
    constexpr std::size_t kShots = 2048;
    const std::string basis =
        "SELECT string_agg(b, ',') FROM (SELECT flight_model || ' ' || flight_conditions || ' ' ||"
        " count(*) AS b FROM shots GROUP BY flight_model, flight_conditions) s";
    const std::string model = std::to_string(hlx_service::kBallFlightModelVersion);

    hlx_service::FlightConditions conditions;
    flight_fixture::LogLines log;
    {
        auto store = hlx_service::OpenPgShotStore(url_, {}, {conditions, log.Log()});
        EXPECT_EQ(Ask("SELECT version FROM shot_store_schema"), kCurrent);
        flight_fixture::ExpectRecomputeLines(log.lines, kShots);
        flight_fixture::ExpectFixtureFlights(*store, conditions, kShots);
    }
    EXPECT_EQ(Ask(basis), model + " alt=0;t=25;rh=50;ground=medium 2048");
    log.lines.clear();
    hlx_service::OpenPgShotStore(url_, {}, {conditions, log.Log()})->Close();
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();

    conditions.temperature_c = 5;
    conditions.ground = hlx_service::Ground::kSoft;
    auto store = hlx_service::OpenPgShotStore(url_, {}, {conditions, log.Log()});
    flight_fixture::ExpectRecomputeLines(log.lines, kShots);
    flight_fixture::ExpectFixtureFlights(*store, conditions, kShots);
    EXPECT_EQ(Ask(basis), model + " alt=0;t=5;rh=50;ground=soft 2048");
}

TEST(PgUrl, APasswordIsNeverShown) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://shots:s3cret@db.example:5433/range",
         "postgresql://shots:***@db.example:5433/range"},
        {"postgres://db.example/range?password=s3cret&sslmode=require",
         "postgresql://:***@db.example/range"},
        {"postgresql://shots:s3%63ret%40x@db.example/range",
         "postgresql://shots:***@db.example/range"},
        {"postgresql://shots@db.example/range", "postgresql://shots@db.example/range"},
        {"postgresql://shots:s3cret%ZZ@db.example/range", "postgresql://(not readable; not shown)"},
        {"postgresq://shots:s3cret@db.example/range", "(not shown: it may hold a password)"},
    };
    EXPECT_EQ(hlx_service::ShownDatabase("sqlite:/var/lib/shots.db"), "sqlite:/var/lib/shots.db");
    for (const auto& [database, shown] : cases) {
        EXPECT_EQ(hlx_service::ShownDatabase(database), shown) << database;
        // Nothing listens on port 1: the open fails, and its text says why
        // without the password.
        std::string url = database;
        const auto host = url.find("db.example");
        if (host != std::string::npos) {
            url.replace(host, 10, "127.0.0.1:1");
        }
        try {
            hlx_service::OpenShotStore(url);
            ADD_FAILURE() << url << " opened";
        } catch (const hlx_service::StoreOpenError& error) {
            EXPECT_EQ(std::string(error.what()).find("s3"), std::string::npos) << error.what();
        }
    }
}

}  // namespace
