// Old shots taken out of PostgreSQL: on the plain table a batch at a time,
// on shots partitioned by month a whole old partition dropped with its
// days' sums and the rest row by row; either way exactly the shots before
// the cutoff go (a repeat with its first shot) and the per-day sums equal
// those computed from the shots left; and the rows removed are counted as
// each drop and batch commits, a call that fails part way through included.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "bay_sums_sql.h"
#include "pg_fixture.h"
#include "service/bay_days_fixture.h"
#include "service/flight_fixture.h"
#include "service/keep_days_fixture.h"
#include "store_fixtures.h"

namespace {

using bay_days_fixture::kDay;
using bay_days_fixture::kDay0;
using keep_days_fixture::Ids;
using keep_days_fixture::IdsLeft;
using PgKeepDays = PgTest;

// Deletes in batches of 5 until nothing old is left; the rows removed.
std::int64_t DeleteAll(hlx_service::ShotStore& store, std::int64_t cutoff_ms) {
    std::int64_t removed = 0;
    for (std::int64_t batch = -1; batch != 0;) {
        batch = store.DeleteReceivedBefore(cutoff_ms, 5);
        removed += batch;
    }
    return removed;
}

// A shot a second before the cutoff and its repeat a second after.
void AddRepeatAcross(hlx_service::ShotStore& store, std::int64_t cutoff_ms) {
    auto first = store_fixtures::MakeShot("LM2-1", cutoff_ms - 1000, {{"BallSpeed_MS", "61"}},
                                          false, "Bay 1");
    ASSERT_EQ(store_fixtures::InsertAndWait(store, first).outcome,
              hlx_service::InsertOutcome::kStored);
    first.received_ms = cutoff_ms + 1000;
    ASSERT_EQ(store_fixtures::InsertAndWait(store, first).outcome,
              hlx_service::InsertOutcome::kRepeat);
}

TEST_F(PgKeepDays, RemovesExactlyTheOldShotsInBatchesAndKeepsTheSumsTrue) {
    auto store = Open();
    bay_days_fixture::Seed(*store, {});
    const std::int64_t cutoff = kDay0 + kDay + kDay / 3;
    AddRepeatAcross(*store, cutoff);
    const auto before = flight_fixture::AllShots(*store);
    const auto want = IdsLeft(before, cutoff);

    EXPECT_EQ(DeleteAll(*store, cutoff), static_cast<std::int64_t>(before.size() - want.size()));
    EXPECT_EQ(Ids(flight_fixture::AllShots(*store)), want);
    bay_days_fixture::ExpectBaysAsComputed(*store);
    EXPECT_EQ(store->Stats().shots_removed, before.size() - want.size());
}

TEST_F(PgKeepDays, DropsAWholeOldMonthWithItsSumsOnShotsPartitionedByMonth) {
    const std::int64_t month = std::stoll(
        Ask("SELECT (extract(epoch FROM date_trunc('month', now() AT TIME ZONE 'UTC')) * "
            "1000)::bigint"));
    {
        auto store = Open();
        bay_days_fixture::Seed(*store, {});  // 2025: all before this month
    }
    std::ifstream file(HLX_PARTITION_SQL);
    ASSERT_TRUE(file) << HLX_PARTITION_SQL;
    const std::string ddl((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    hlx_service::ExecPgScript(Connect().get(), ddl.c_str());
    ASSERT_EQ(Ask("SELECT count(*) FROM pg_class WHERE relname = 'shots_before'"), "1");

    auto store = Open();
    bay_days_fixture::Seed(*store, {}, 60, month);  // this month, and a few just before it
    const std::int64_t cutoff = month + kDay + kDay / 3;
    AddRepeatAcross(*store, cutoff);
    const auto before = flight_fixture::AllShots(*store);
    const auto want = IdsLeft(before, cutoff);
    const std::int64_t old_rows = std::stoll(Ask("SELECT count(*) FROM shots_before"));
    ASSERT_GT(old_rows, 100);

    // The first call drops the old partition whole, then starts on this month.
    const std::int64_t first = store->DeleteReceivedBefore(cutoff, 5);
    EXPECT_GT(first, old_rows);
    EXPECT_LE(first, old_rows + 5 + 1);  // a batch, and a repeat of it
    EXPECT_EQ(Ask("SELECT count(*) FROM pg_class WHERE relname = 'shots_before'"), "0");
    EXPECT_EQ(Ask("SELECT count(*) FROM bay_days WHERE day < " +
                  std::to_string(hlx_service::BucketOf(month, hlx_service::kDayMs))),
              "0");
    EXPECT_EQ(Ask("SELECT count(*) FROM bay_hours WHERE hour < " +
                  std::to_string(hlx_service::BucketOf(month, hlx_service::kHourMs))),
              "0");

    EXPECT_EQ(first + DeleteAll(*store, cutoff),
              static_cast<std::int64_t>(before.size() - want.size()));
    EXPECT_EQ(Ids(flight_fixture::AllShots(*store)), want);
    bay_days_fixture::ExpectBaysAsComputed(*store, month);
    // The month partly old is kept, its newer shots in it.
    EXPECT_EQ(Ask("SELECT count(*) FROM pg_inherits WHERE inhparent = 'shots'::regclass"), "3");
}

// A step of the call that fails after others committed, made to fail by
// the database itself.
struct LaterFault {
    const char* name;
    const char* sql;
    const char* undo;
};
const LaterFault kLaterFaults[] = {
    {"the batch after the drops",
     "CREATE FUNCTION hlx_refuse() RETURNS trigger LANGUAGE plpgsql AS "
     "$$ BEGIN RAISE EXCEPTION 'refused by the test'; END $$;"
     "CREATE TRIGGER hlx_refuse BEFORE DELETE ON shots FOR EACH ROW "
     "EXECUTE FUNCTION hlx_refuse();",
     "DROP TRIGGER hlx_refuse ON shots"},
    // Whichever partition goes first, the second drop fails.
    {"the second drop",
     "CREATE TABLE hlx_drops (at timestamptz);"
     "CREATE FUNCTION hlx_refuse() RETURNS event_trigger LANGUAGE plpgsql AS "
     "$$ BEGIN IF EXISTS (SELECT FROM hlx_drops) THEN RAISE EXCEPTION 'refused by the test'; "
     "END IF; INSERT INTO hlx_drops VALUES (now()); END $$;"
     "CREATE EVENT TRIGGER hlx_refuse ON sql_drop EXECUTE FUNCTION hlx_refuse();",
     "DROP EVENT TRIGGER hlx_refuse"},
};

TEST_F(PgKeepDays, RowsAlreadyDroppedAreCountedWhenALaterStepOfTheCallFails) {
    const std::int64_t month = std::stoll(
        Ask("SELECT (extract(epoch FROM date_trunc('month', now() AT TIME ZONE 'UTC')) * "
            "1000)::bigint"));
    const std::int64_t cutoff = month + kDay + kDay / 3;
    std::ifstream file(HLX_PARTITION_SQL);
    ASSERT_TRUE(file) << HLX_PARTITION_SQL;
    const std::string ddl((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const LaterFault& fault : kLaterFaults) {
        SCOPED_TRACE(fault.name);
        url_ = server().CreateDatabase();
        Open()->Close();  // the schema
        hlx_service::ExecPgScript(Connect().get(), ddl.c_str());
        // Two old partitions, each dropped in a transaction of its own.
        const std::string middle = std::to_string(kDay0 + 2 * kDay);
        hlx_service::ExecPgScript(
            Connect().get(),
            ("DROP TABLE shots_before;"
             "CREATE TABLE shots_old_a PARTITION OF shots FOR VALUES FROM (MINVALUE) TO (" +
             middle + "); CREATE TABLE shots_old_b PARTITION OF shots FOR VALUES FROM (" + middle +
             ") TO (" + std::to_string(month) + ");")
                .c_str());
        auto store = Open();
        bay_days_fixture::Seed(*store, {});             // 2025: both old partitions
        bay_days_fixture::Seed(*store, {}, 60, month);  // rows for a batch
        const auto before = flight_fixture::AllShots(*store);
        const auto want = IdsLeft(before, cutoff);
        const auto rows = [&] { return std::stoull(Ask("SELECT count(*) FROM shots")); };
        ASSERT_EQ(rows(), before.size());

        hlx_service::ExecPgScript(Connect().get(), fault.sql);
        std::int64_t said = -1;  // none: the call did not fail
        try {
            store->DeleteReceivedBefore(cutoff, 5);
        } catch (const hlx_service::StoreWriteError& error) {
            said = error.removed();
        }
        const std::uint64_t gone = before.size() - rows();
        EXPECT_GT(gone, 0u);
        EXPECT_EQ(said, static_cast<std::int64_t>(gone));
        EXPECT_EQ(store->Stats().shots_removed, gone);

        // Once the fault is gone the rest goes, each row counted once.
        hlx_service::ExecPgScript(Connect().get(), fault.undo);
        DeleteAll(*store, cutoff);
        EXPECT_EQ(Ids(flight_fixture::AllShots(*store)), want);
        EXPECT_EQ(store->Stats().shots_removed, before.size() - want.size());
    }
}

}  // namespace
