// The per-bay, per-day and per-hour sums on PostgreSQL: the bays' figures
// read from them equal those computed from the shots, as shots arrive (one
// or many a statement), after a flight recompute and deletions, in version
// 3 to 6 databases brought forward (6 with poisoned sums), and on shots
// partitioned by month, a month added to them included.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bay_figures.h"
#include "pg_fixture.h"
#include "postgres/inserts.h"
#include "postgres/schema.h"
#include "service/bay_days_fixture.h"
#include "service/piped_process.h"
#include "store_fixtures.h"

namespace {

using bay_days_fixture::ExpectBaysAsComputed;
using bay_days_fixture::kDay;
using bay_days_fixture::kDay0;
using bay_days_fixture::Seed;
using PgBayDays = PgTest;

hlx_service::FlightSettings Conditions(double temperature_c) {
    hlx_service::FlightSettings flight;
    flight.conditions.temperature_c = temperature_c;
    return flight;
}

TEST_F(PgBayDays, FiguresFromTheSumsEqualThoseComputedFromTheShots) {
    {
        auto store = hlx_service::OpenPgShotStore(url_, {}, Conditions(25));
        Seed(*store, Conditions(25).conditions);
        bay_days_fixture::ExpectBeyondFiguresKept(*store);
        ExpectBaysAsComputed(*store);
    }
    // Other conditions: every flight is computed again, and the sums follow.
    auto store = hlx_service::OpenPgShotStore(url_, {}, Conditions(5));
    ExpectBaysAsComputed(*store);
    Ask("DELETE FROM shots WHERE id % 3 = 0 OR received_ms <= " + std::to_string(kDay0));
    ExpectBaysAsComputed(*store);
}

// Adds `shots` to the database at `url` in transactions of `sizes` shots
// (the last size repeats), each a statement a run, as the writer does.
void AddInBatches(const std::string& url, const std::vector<bay_days_fixture::SeedShot>& shots,
                  const std::vector<std::size_t>& sizes) {
    const hlx_service::PgConn connection = hlx_service::ConnectPg(url);
    hlx_service::PgInserts inserts(connection.get());
    std::size_t next = 0;
    for (std::size_t b = 0; next < shots.size(); ++b) {
        std::vector<const hlx_service::ShotRecord*> batch;
        for (; next < shots.size() && batch.size() < sizes[std::min(b, sizes.size() - 1)]; ++next) {
            batch.push_back(&shots[next].record);
        }
        hlx_service::ExecPg(connection.get(), "BEGIN");
        std::size_t at = next - batch.size();
        for (const auto& run : hlx_service::PgInserts::Runs(batch)) {
            for (const hlx_service::InsertResult& result : inserts.AddShots(run)) {
                EXPECT_EQ(result.repeat_of.has_value(), shots[at++].repeat) << at;
            }
        }
        hlx_service::ExecPg(connection.get(), "COMMIT");
    }
}

// Every bucket's row as text: its counts and shifts, which must match
// exactly (the shifted sums differ only by rounding, which the figures
// compared with those computed from the shots allow for).
std::string CountsAndShifts(const std::string& url, const char* table, const char* bucket) {
    std::string columns = std::string("label, ") + bucket + ", putt, shots";
    for (const std::string_view key : hlx_service::BayFigureKeys()) {
        columns += ", n_" + std::string(key) + ", k_" + std::string(key);
    }
    const hlx_service::PgConn connection = hlx_service::ConnectPg(url);
    const hlx_service::PgResult rows =
        hlx_service::ExecPg(connection.get(), "SELECT " + columns + " FROM " + table +
                                                  " ORDER BY label, " + bucket + ", putt");
    std::string text;
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
        for (int column = 0; column < PQnfields(rows.get()); ++column) {
            text += hlx_service::PgText(rows.get(), row, column) + (column == 0 ? ": " : " ");
        }
        text += "\n";
    }
    return text;
}

// The writer adds a batch's shots a statement a run, so one statement adds
// several shots of a day, some of days it starts and some of days earlier
// statements began: batches of 1, 7, 50 and the rest, in a transaction each.
TEST_F(PgBayDays, ShotsAddedManyAStatementSumAsOneByOne) {
    Open()->Close();  // the schema
    const auto shots = bay_days_fixture::SeedShots(Conditions(25).conditions);
    AddInBatches(url_, shots, {1, 7, 50, shots.size()});
    auto store = hlx_service::OpenPgShotStore(url_, {}, Conditions(25));
    ExpectBaysAsComputed(*store);
}

// A bucket's counts and shift come out as a shot a statement sets them,
// however many of its shots one statement adds: the seed without its
// repeats, so that each batch is one statement.
TEST_F(PgBayDays, ABucketsShiftIsItsFirstValueHoweverManyAStatement) {
    Open()->Close();  // the schema
    const std::string one_by_one = server().CreateDatabase();
    hlx_service::OpenPgShotStore(one_by_one)->Close();
    std::vector<bay_days_fixture::SeedShot> shots;
    for (auto& shot : bay_days_fixture::SeedShots(Conditions(25).conditions)) {
        if (!shot.repeat) {
            shots.push_back(std::move(shot));
        }
    }
    AddInBatches(url_, shots, {1, 7, 50, shots.size()});
    AddInBatches(one_by_one, shots, {1});
    for (const auto& [table, bucket] : {std::pair{"bay_days", "day"}, {"bay_hours", "hour"}}) {
        const std::string batched = CountsAndShifts(url_, table, bucket);
        EXPECT_NE(batched, "");
        EXPECT_EQ(batched, CountsAndShifts(one_by_one, table, bucket)) << table;
    }
}

// Writes the seed into a database at schema `version` by the insert the
// writer runs. The triggers of versions 4 to 6 fail on the seed's largest
// values (PostgreSQL refuses an overflow), so their shots go in without
// the triggers, as a store of those versions never counted them.
void InsertSeed(PGconn* connection, int version) {
    hlx_service::PgInserts inserts(connection);
    hlx_service::ExecPg(connection, "BEGIN");
    for (const auto& shot : bay_days_fixture::SeedShots(Conditions(25).conditions)) {
        const bool quiet = shot.beyond && version >= 4;
        if (quiet) {
            hlx_service::ExecPg(connection, "SET LOCAL session_replication_role = replica");
        }
        EXPECT_EQ(inserts.AddShot(shot.record).repeat_of.has_value(), shot.repeat);
        if (quiet) {
            hlx_service::ExecPg(connection, "SET LOCAL session_replication_role = DEFAULT");
        }
    }
    hlx_service::ExecPg(connection, "COMMIT");
}

// Versions 3 to 6 as this code makes them: each step fills the sums it
// brings and says so, and the shots added before and after the last step
// sum alike. Version 6's sums are poisoned as SQLite's triggers poisoned
// them (an infinite sum of squares, and NaN once a shot was taken out):
// filled again, they equal the shots', and a flight recompute moves them.
TEST_F(PgBayDays, EarlierDatabasesAreBroughtForwardWithTheirSumsFilled) {
    std::vector<bay_days_fixture::EarlierVersion> versions(
        std::begin(bay_days_fixture::kEarlierVersions),
        std::end(bay_days_fixture::kEarlierVersions));
    versions.push_back({5, {"day", "hour"}});  // the insert's sums in one statement a table
    versions.push_back({6, {"day", "hour"}});  // the values the sums count
    for (const auto& c : versions) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        url_ = server().CreateDatabase();
        {
            const hlx_service::PgConn connection = Connect();
            hlx_service::PreparePgSchema(connection.get(), c.version);
            InsertSeed(connection.get(), c.version);
        }
        if (c.version == 6) {
            Ask("UPDATE bay_days SET q_Efficiency = 'Infinity' WHERE n_Efficiency > 0");
            Ask("UPDATE bay_hours SET q_Efficiency = 'NaN', s_Efficiency = 'NaN' WHERE "
                "n_Efficiency > 0");
        }
        std::vector<std::string> lines;
        hlx_service::FlightSettings flight = Conditions(25);
        flight.log = [&](const std::string& line) { lines.push_back(line); };
        auto store = hlx_service::OpenPgShotStore(url_, {}, flight);
        ExpectBaysAsComputed(*store);
        bay_days_fixture::ExpectFilledLines(lines, c.filled);
        bay_days_fixture::ExpectRefilledLine(lines);
        Seed(*store, Conditions(25).conditions, 30, kDay0 + 2 * kDay);
        ExpectBaysAsComputed(*store);

        if (c.version != versions.back().version) {
            continue;
        }
        // Other conditions take every shot out of the sums and in again.
        store.reset();
        store = hlx_service::OpenPgShotStore(url_, {}, Conditions(5));
        ExpectBaysAsComputed(*store);
    }
}

std::string PartitionScript() {
    std::ifstream file(HLX_PARTITION_SQL);
    EXPECT_TRUE(file) << HLX_PARTITION_SQL;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST_F(PgBayDays, SumsStayTrueOnShotsPartitionedByMonth) {
    {
        auto store = hlx_service::OpenPgShotStore(url_, {}, Conditions(25));
        Seed(*store, Conditions(25).conditions);
    }
    hlx_service::ExecPgScript(Connect().get(), PartitionScript().c_str());
    ASSERT_EQ(Ask("SELECT relkind FROM pg_class WHERE relname = 'shots'"), "p");

    auto store = hlx_service::OpenPgShotStore(url_, {}, Conditions(25));
    ExpectBaysAsComputed(*store);  // the copy was not counted twice
    Seed(*store, Conditions(25).conditions, 30, kDay0 + 2 * kDay);
    ExpectBaysAsComputed(*store);  // and later shots are counted
}

// A script of the store's run as the operator runs it: psql, stopping at
// the first error, with the variables given; psql's exit code.
int RunPsql(const std::string& url, const char* script,
            const std::vector<std::string>& variables = {}) {
    // -X: whatever the user's own ~/.psqlrc says plays no part.
    std::vector<std::string> args = {url, "-X", "-q", "-v", "ON_ERROR_STOP=1"};
    for (const std::string& variable : variables) {
        args.insert(args.end(), {"-v", variable});
    }
    args.insert(args.end(), {"-f", script});
    PipedProcess psql(std::string(HLX_POSTGRES_BIN) + "/psql", args);
    return psql.WaitForExit(std::chrono::minutes(2));
}

// The monthly job adds a month whose shots already wait in the default
// partition: they move into the month's own table, still counted once, and
// the shots and deletions after it are counted as before.
TEST_F(PgBayDays, AMonthAddedWithItsWaitingShotsKeepsTheSums) {
    Open()->Close();  // the schema
    // A month past those the partitioning makes (this one and the next),
    // and one later still; the seed begins on each one's 10th.
    const std::string later = "date_trunc('month', now() AT TIME ZONE 'UTC') + interval '";
    const auto day10 = [&](int months) {
        return std::stoll(Ask("SELECT (extract(epoch FROM " + later + std::to_string(months) +
                              " months' + interval '9 days') * 1000)::bigint"));
    };
    const std::int64_t in_month = day10(4), later_month = day10(7);
    const std::string month = Ask("SELECT to_char(" + later + "4 months', 'YYYY-MM')");
    const std::string part = "shots_" + Ask("SELECT to_char(" + later + "4 months', 'YYYY_MM')");
    ASSERT_EQ(RunPsql(url_, HLX_PARTITION_SQL), 0);
    const std::string other_triggers =
        "SELECT string_agg(tgname || ' ' || tgenabled::text, ', ' ORDER BY tgname) FROM pg_trigger "
        "WHERE tgrelid = 'shots_other'::regclass";
    const std::string triggers_before = Ask(other_triggers);
    ASSERT_NE(triggers_before, "");

    auto store = hlx_service::OpenPgShotStore(url_, {}, Conditions(25));
    Seed(*store, Conditions(25).conditions);                   // shots_before
    Seed(*store, Conditions(25).conditions, 120, in_month);    // all in shots_other
    Seed(*store, Conditions(25).conditions, 30, later_month);  // and these stay there
    const std::string of_month = " WHERE received_ms >= " + std::to_string(in_month - 9 * kDay) +
                                 " AND received_ms < " + std::to_string(day10(5) - 9 * kDay);
    const std::string waiting = Ask("SELECT count(*) FROM shots_other" + of_month);
    ASSERT_NE(waiting, "0");

    // A month that is no month is refused before anything changes.
    EXPECT_NE(RunPsql(url_, HLX_ADD_MONTH_SQL, {"month=" + month + "'; DROP TABLE shots; --"}), 0);
    EXPECT_NE(RunPsql(url_, HLX_ADD_MONTH_SQL, {"month=2031-13"}), 0);
    EXPECT_EQ(Ask("SELECT count(*) FROM shots_other" + of_month), waiting);

    ASSERT_EQ(RunPsql(url_, HLX_ADD_MONTH_SQL, {"month=" + month}), 0);
    EXPECT_EQ(Ask("SELECT count(*) FROM shots_other" + of_month), "0");
    EXPECT_EQ(Ask("SELECT count(*) FROM " + part), waiting);
    EXPECT_EQ(Ask("SELECT count(*) FROM pg_inherits WHERE inhrelid = '" + part +
                  "'::regclass AND inhparent = 'shots'::regclass"),
              "1");
    EXPECT_EQ(Ask(other_triggers), triggers_before);  // on again, as they were
    ExpectBaysAsComputed(*store, in_month);           // the moved shots still counted

    // Shots of the new month and of the default partition, added and taken
    // out afterwards, are counted by the triggers each partition has.
    Seed(*store, Conditions(25).conditions, 30, in_month + 2 * kDay);
    Seed(*store, Conditions(25).conditions, 30, later_month + kDay);
    Ask("DELETE FROM shots WHERE id % 4 = 1 AND received_ms >= " + std::to_string(in_month));
    ExpectBaysAsComputed(*store, later_month);  // and "everything" holds the month too
}

// A database partitioned at version 4 (whose script put back the trigger of
// the per-day sums alone) gets the one trigger of both sums on its
// partitioned table, and the hours' sums filled.
TEST_F(PgBayDays, ShotsPartitionedAtVersion4AreBroughtForward) {
    {
        const hlx_service::PgConn connection = Connect();
        hlx_service::PreparePgSchema(connection.get(), 4);
        InsertSeed(connection.get(), 4);
    }
    // The script as it was at version 4: one row trigger brought back.
    std::string script = PartitionScript();
    const auto from = script.find("CREATE TRIGGER bay_sums_change");
    const auto to = script.find("CREATE SEQUENCE", from);
    ASSERT_NE(to, std::string::npos);
    script.replace(from, to - from,
                   "CREATE TRIGGER bay_days_change AFTER INSERT OR UPDATE OR DELETE ON shots FOR "
                   "EACH ROW EXECUTE FUNCTION hlx_bay_days_change();\n\n");
    hlx_service::ExecPgScript(Connect().get(), script.c_str());
    ASSERT_EQ(Ask("SELECT tgname FROM pg_trigger WHERE tgrelid = 'shots'::regclass"),
              "bay_days_change");

    auto store = hlx_service::OpenPgShotStore(url_, {}, Conditions(25));
    EXPECT_EQ(Ask("SELECT string_agg(tgname, ' ' ORDER BY tgname) FROM pg_trigger WHERE tgrelid = "
                  "'shots'::regclass"),
              "bay_sums_add bay_sums_change");
    ExpectBaysAsComputed(*store);
    Seed(*store, Conditions(25).conditions, 30, kDay0 + 2 * kDay);
    ExpectBaysAsComputed(*store);
}

}  // namespace
