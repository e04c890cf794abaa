// Every statement the SQLite store prepares for the API's reads, with every
// filter combination, seeks an index: none scans the table of shots (or of
// the per-day sums) whole. (A time range of kSortedTimeRangeLimit shots or
// more is walked down the ids instead: the second test.) The deletions of
// old shots seek the receive time's index too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "prune_sql.h"
#include "service/bay_days_fixture.h"
#include "service/read_combinations.h"
#include "shot_store.h"
#include "sqlite/bay_reads.h"
#include "sqlite/handles.h"
#include "sqlite/inserts.h"
#include "sqlite/queries.h"
#include "sqlite/read_pool.h"
#include "sqlite/schema.h"
#include "store_fixtures.h"

namespace {

namespace fs = std::filesystem;
using bay_days_fixture::kDay;
using bay_days_fixture::kDay0;

// The page of the newest shots, filtered by nothing but repeats: its scan
// is of the primary key, newest first, and stops at the page's LIMIT.
bool IsUnfilteredPage(const std::string& sql) {
    return sql.find(" WHERE TRUE ORDER BY id DESC LIMIT") != std::string::npos ||
           sql.find(" WHERE TRUE AND repeat_of IS NULL ORDER BY id DESC LIMIT") !=
               std::string::npos;
}

TEST(SqliteReadPlans, EveryReadWithEveryFilterSeeksAnIndex) {
    store_fixtures::TempFolder folder;
    const fs::path file = folder.path() / "shots.db";
    {
        auto store = hlx_service::OpenShotStore("sqlite:" + file.string());
        bay_days_fixture::Seed(*store, {}, 60);
    }
    const auto read_only = [&] {
        return hlx_service::OpenSqlite({file.string(), false}, true, 2000);
    };
    hlx_service::SqliteReadConnection connection(read_only());
    read_combinations::Reads reads;
    reads.shots = [&](const auto& query) { hlx_service::QueryShots(connection, query); };
    reads.bays = [&](const auto& query) { hlx_service::QueryBays(connection, query); };
    reads.sessions = [&](const auto& query) { hlx_service::QuerySessions(connection, query); };
    reads.rejections = [&] {
        hlx_service::QueryRejections(connection, 20);
        hlx_service::QueryRejection(connection, 1);
    };
    read_combinations::RunEveryRead(reads, kDay0 + kDay / 2, kDay0 + 2 * kDay + kDay / 3);

    const auto db = read_only();
    int pages = 0;
    for (const std::string& sql : connection.Prepared()) {
        pages += sql.find("ORDER BY id DESC LIMIT") != std::string::npos ? 1 : 0;
        const auto plan = hlx_service::PrepareSqlite(db.get(), "EXPLAIN QUERY PLAN " + sql);
        std::string steps;
        while (hlx_service::StepSqlite(plan.get())) {
            steps += hlx_service::ColumnText(plan.get(), 3) + "\n";
        }
        if (!IsUnfilteredPage(sql)) {
            EXPECT_EQ(steps.find("SCAN shots"), std::string::npos) << sql << "\n" << steps;
        }
        EXPECT_EQ(steps.find("SCAN bay_days"), std::string::npos) << sql << "\n" << steps;
        EXPECT_EQ(steps.find("SCAN bay_hours"), std::string::npos) << sql << "\n" << steps;
    }
    // Every text of a page was looked at: 3 kinds, and with or without each
    // of bay, device, time, before and repeats.
    EXPECT_EQ(pages, 3 * 2 * 2 * 2 * 2 * 2 + 1);  // and the refusals' page
}

TEST(SqliteReadPlans, TheDeletionsOfOldShotsSeekTheReceiveTimesIndex) {
    store_fixtures::TempFolder folder;
    const fs::path file = folder.path() / "shots.db";
    {
        auto store = hlx_service::OpenShotStore("sqlite:" + file.string());
        bay_days_fixture::Seed(*store, {}, 60);
    }
    const auto db = hlx_service::OpenSqlite({file.string(), false}, true, 2000);
    for (const std::string& sql :
         {hlx_service::DeleteOldShotsSql('?'), hlx_service::DeleteOrphanRepeatsSql('?')}) {
        const auto plan = hlx_service::PrepareSqlite(db.get(), "EXPLAIN QUERY PLAN " + sql);
        std::string steps;
        while (hlx_service::StepSqlite(plan.get())) {
            steps += hlx_service::ColumnText(plan.get(), 3) + "\n";
        }
        EXPECT_EQ(steps.find("SCAN"), std::string::npos) << sql << "\n" << steps;
        EXPECT_NE(steps.find("INDEX shots_by_time"), std::string::npos) << sql << "\n" << steps;
    }
}

// A page of a time range that holds many shots walks down the ids (the
// sort of the whole range would cost more); a small range seeks the time's
// index. Both give the same shots.
TEST(SqliteReadPlans, ALargeTimeRangeWalksTheIdsAndASmallOneSeeksItsIndex) {
    store_fixtures::TempFolder folder;
    const fs::path file = folder.path() / "shots.db";
    constexpr std::int64_t kMinute = 60'000;
    const int count = hlx_service::kSortedTimeRangeLimit + 300;
    {
        const auto db = hlx_service::OpenSqlite({file.string(), false}, false, 2000);
        hlx_service::PrepareSqliteSchema(db.get(), true);
        hlx_service::SqliteInserts inserts(db.get());
        hlx_service::ExecSqlite(db.get(), "BEGIN");
        for (int i = 0; i < count; ++i) {
            auto shot = store_fixtures::MakeShot("LM2-1", kDay0 + i * kMinute,
                                                 {{"BallSpeed_MS", std::to_string(40 + i % 9)}});
            shot.body += std::to_string(i);
            inserts.AddShot(shot);
        }
        hlx_service::ExecSqlite(db.get(), "COMMIT");
    }
    hlx_service::SqliteReadConnection connection(
        hlx_service::OpenSqlite({file.string(), false}, true, 2000));
    struct Range {
        const char* name;
        std::optional<std::int64_t> since, until;  // in minutes
    };
    const Range ranges[] = {
        {"since, most of the table (walks)", 100, std::nullopt},
        {"until, behind newer shots (walks)", std::nullopt, count - 200},
        {"an hour (seeks)", 5000, 5060},
        {"nothing (seeks)", -100, -50},
    };
    for (const Range& range : ranges) {
        hlx_service::ShotQuery query;
        query.limit = 100;
        if (range.since)
            query.since_ms = kDay0 + *range.since * kMinute;
        if (range.until)
            query.until_ms = kDay0 + *range.until * kMinute;
        // Shot i has id i + 1: the newest first, within the range.
        const int last = range.until ? static_cast<int>(*range.until) - 1 : count - 1;
        const int first =
            range.since ? static_cast<int>(std::max<std::int64_t>(*range.since, 0)) : 0;
        const auto page = hlx_service::QueryShots(connection, query);
        const int expected = std::max(0, std::min(100, last - first + 1));
        ASSERT_EQ(page.shots.size(), static_cast<std::size_t>(expected)) << range.name;
        for (int k = 0; k < expected; ++k) {
            EXPECT_EQ(page.shots[static_cast<std::size_t>(k)].id, last - k + 1) << range.name;
        }
    }
    // One page statement each way (every range above is closed alike).
    int walks = 0, seeks = 0;
    for (const std::string& sql : connection.Prepared()) {
        if (sql.find("ORDER BY id DESC LIMIT") != std::string::npos) {
            ++(sql.find("+received_ms") != std::string::npos ? walks : seeks);
        }
    }
    EXPECT_EQ(walks, 1);
    EXPECT_EQ(seeks, 1);
}

// A bay's or a device's few shots among many of others seek that bay's (or
// device's) index, and a bay or device with many walks the ids: a session's
// shots in a busy day must not walk past every other bay's, and a bay's
// whole history must not be sorted for one page.
TEST(SqliteReadPlans, ABaysFewShotsSeekItsIndexAndItsManyWalkTheIds) {
    store_fixtures::TempFolder folder;
    const fs::path file = folder.path() / "shots.db";
    constexpr std::int64_t kMinute = 60'000;
    const int count = hlx_service::kSortedTimeRangeLimit + 600;
    // Every 50th shot is the quiet device's; its serial is its bay.
    const auto serial_of = [](int i) { return i % 50 == 0 ? "LM2-2" : "LM2-1"; };
    {
        const auto db = hlx_service::OpenSqlite({file.string(), false}, false, 2000);
        hlx_service::PrepareSqliteSchema(db.get(), true);
        hlx_service::SqliteInserts inserts(db.get());
        hlx_service::ExecSqlite(db.get(), "BEGIN");
        for (int i = 0; i < count; ++i) {
            auto shot = store_fixtures::MakeShot(serial_of(i), kDay0 + i * kMinute,
                                                 {{"BallSpeed_MS", std::to_string(40 + i % 9)}});
            shot.body += std::to_string(i);
            inserts.AddShot(shot);
        }
        hlx_service::ExecSqlite(db.get(), "COMMIT");
    }
    struct Case {
        const char* name;
        bool by_bay;  // else by device
        const char* serial;
        std::optional<std::int64_t> since;  // in minutes
        const char* index;                  // the one the page seeks, or nullptr for the walk
    };
    const Case cases[] = {
        {"a quiet bay in a busy range", true, "LM2-2", 100, "shots_by_bay"},
        {"a quiet bay, all time", true, "LM2-2", std::nullopt, "shots_by_bay"},
        {"a busy bay in a busy range", true, "LM2-1", 100, nullptr},
        {"a busy bay, all time", true, "LM2-1", std::nullopt, nullptr},
        {"a quiet device", false, "LM2-2", std::nullopt, "shots_repeat_check"},
        {"a busy device", false, "LM2-1", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        hlx_service::SqliteReadConnection connection(
            hlx_service::OpenSqlite({file.string(), false}, true, 2000));
        hlx_service::ShotQuery query;
        query.limit = 100;
        (c.by_bay ? query.bay : query.device) = c.serial;
        if (c.since)
            query.since_ms = kDay0 + *c.since * kMinute;
        // Shot i has id i + 1: the newest first, of the serial, within the range.
        std::vector<std::int64_t> expected;
        for (int i = count - 1; i >= c.since.value_or(0) && expected.size() < 100; --i) {
            if (std::string(serial_of(i)) == c.serial)
                expected.push_back(i + 1);
        }
        const auto page = hlx_service::QueryShots(connection, query);
        std::vector<std::int64_t> ids;
        for (const auto& shot : page.shots)
            ids.push_back(shot.id);
        EXPECT_EQ(ids, expected) << c.name;

        const auto db = hlx_service::OpenSqlite({file.string(), false}, true, 2000);
        for (const std::string& sql : connection.Prepared()) {
            if (sql.find("ORDER BY id DESC LIMIT") == std::string::npos)
                continue;
            const auto plan = hlx_service::PrepareSqlite(db.get(), "EXPLAIN QUERY PLAN " + sql);
            std::string steps;
            while (hlx_service::StepSqlite(plan.get()))
                steps += hlx_service::ColumnText(plan.get(), 3) + "\n";
            if (c.index) {
                EXPECT_NE(steps.find(std::string("USING INDEX ") + c.index), std::string::npos)
                    << c.name << "\n"
                    << sql << "\n"
                    << steps;
            } else {
                EXPECT_NE(steps.find("SCAN shots"), std::string::npos) << c.name << "\n"
                                                                       << sql << "\n"
                                                                       << steps;
                EXPECT_EQ(steps.find("USING INDEX"), std::string::npos) << c.name << "\n"
                                                                        << sql << "\n"
                                                                        << steps;
            }
        }
    }
}

}  // namespace
