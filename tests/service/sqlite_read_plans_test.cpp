// Every statement the SQLite store prepares for the API's reads, with every
// filter combination, seeks an index: none scans the table of shots (or of
// the per-day sums) whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "service/bay_days_fixture.h"
#include "service/read_combinations.h"
#include "shot_store.h"
#include "sqlite/bay_reads.h"
#include "sqlite/handles.h"
#include "sqlite/queries.h"
#include "sqlite/read_pool.h"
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
    }
    // Every text of a page was looked at: 3 kinds, and with or without each
    // of bay, device, time, before and repeats.
    EXPECT_EQ(pages, 3 * 2 * 2 * 2 * 2 * 2 + 1);  // and the refusals' page
}

}  // namespace
