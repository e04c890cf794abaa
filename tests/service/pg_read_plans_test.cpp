// Every statement the PostgreSQL store runs for the API's reads, with every
// filter combination, can seek an index: none scans the table of shots (or a
// month of it) whole. The plans are those the store's own calls get, each
// written back by auto_explain. Sequential scans are priced out, which asks
// whether an index path exists at all: with a test's few rows PostgreSQL
// would rightly read the table instead, and a table big enough to make it
// choose as it would at ten million shots costs minutes to load.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pg_fixture.h"
#include "postgres/bay_reads.h"
#include "postgres/queries.h"
#include "service/bay_days_fixture.h"
#include "service/read_combinations.h"
#include "store_fixtures.h"

namespace {

using bay_days_fixture::kDay;
using bay_days_fixture::kDay0;
using PgReadPlans = PgTest;

void KeepNotice(void* plans, const char* message) {
    static_cast<std::vector<std::string>*>(plans)->push_back(message);
}

// The page of the newest shots, filtered by nothing but repeats: its scan
// is of the primary key, newest first, and stops at the page's LIMIT.
bool IsUnfilteredPage(const std::string& plan) {
    return plan.find(" WHERE TRUE ORDER BY id DESC LIMIT") != std::string::npos ||
           plan.find(" WHERE TRUE AND repeat_of IS NULL ORDER BY id DESC LIMIT") !=
               std::string::npos;
}

// Each node of a plan that reads shots or one of its partitions with its
// detail lines; a fault when one reads them whole.
void ExpectIndexRanges(const std::string& plan) {
    std::size_t at = 0;
    while ((at = plan.find(" on shots", at)) != std::string::npos) {
        const std::size_t start = plan.rfind('\n', at) + 1;
        const std::size_t next = plan.find("->", at);
        const std::string node =
            plan.substr(start, next == std::string::npos ? next : next - start);
        at = start + node.size();
        const std::string head = node.substr(0, node.find('\n'));
        EXPECT_EQ(head.find("Seq Scan"), std::string::npos) << plan;
        const bool conditioned = node.find("Index Cond") != std::string::npos ||
                                 head.find("Bitmap Heap Scan") != std::string::npos;
        if (!IsUnfilteredPage(plan)) {
            EXPECT_TRUE(conditioned) << head << "\n" << plan;
        }
    }
}

// Runs every read on the store's database and checks the plan of each.
void ExpectEveryReadSeeksAnIndex(const hlx_service::PgConn& connection) {
    std::vector<std::string> plans;
    PQsetNoticeProcessor(connection.get(), KeepNotice, &plans);
    for (const char* setting :
         {"LOAD 'auto_explain'", "SET auto_explain.log_min_duration = 0",
          "SET auto_explain.log_level = notice", "SET enable_seqscan = off"}) {
        hlx_service::ExecPg(connection.get(), setting);
    }
    PGconn* const c = connection.get();
    read_combinations::Reads reads;
    reads.shots = [&](const auto& query) { hlx_service::QueryPgShots(c, query); };
    reads.bays = [&](const auto& query) { hlx_service::QueryPgBays(c, query); };
    reads.sessions = [&](const auto& query) { hlx_service::QueryPgSessions(c, query); };
    reads.rejections = [&] {
        hlx_service::QueryPgRejections(c, 20);
        hlx_service::QueryPgRejection(c, 1);
    };
    read_combinations::RunEveryRead(reads, kDay0 + kDay / 2, kDay0 + 2 * kDay + kDay / 3);
    PQsetNoticeProcessor(connection.get(), nullptr, nullptr);

    int pages = 0, days = 0, hours = 0;
    for (const std::string& plan : plans) {
        pages += plan.find("ORDER BY id DESC LIMIT") != std::string::npos ? 1 : 0;
        days += plan.find("FROM bay_days") != std::string::npos ? 1 : 0;
        hours += plan.find("FROM bay_hours") != std::string::npos ? 1 : 0;
        ExpectIndexRanges(plan);
        EXPECT_EQ(plan.find("Seq Scan on bay_days"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("Seq Scan on bay_hours"), std::string::npos) << plan;
    }
    // Every read was looked at: 3 kinds × with or without each of bay,
    // device, since, until, before and repeats; a page of refusals.
    EXPECT_EQ(pages, 3 * 64 + 1);
    EXPECT_GT(days, 0);
    EXPECT_GT(hours, 0);
}

TEST_F(PgReadPlans, EveryReadWithEveryFilterSeeksAnIndex) {
    bay_days_fixture::Seed(*Open(), {}, 60);
    ExpectEveryReadSeeksAnIndex(Connect());
}

TEST_F(PgReadPlans, EveryReadWithEveryFilterSeeksAnIndexOfEachMonth) {
    bay_days_fixture::Seed(*Open(), {}, 60);
    std::ifstream file(HLX_PARTITION_SQL);
    ASSERT_TRUE(file) << HLX_PARTITION_SQL;
    const std::string ddl((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    hlx_service::ExecPgScript(Connect().get(), ddl.c_str());
    ASSERT_EQ(Ask("SELECT relkind FROM pg_class WHERE relname = 'shots'"), "p");
    ExpectEveryReadSeeksAnIndex(Connect());
}

}  // namespace
