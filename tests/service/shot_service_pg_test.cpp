// Two shot-service instances sharing one PostgreSQL database, as behind a
// load balancer: a load through both while one is killed and the database
// restarts keeps every shot answered 200, once; a repeat posted to one and
// then the other is one shot; each lists what the other stored. The server
// is the test's own (private_postgres).
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "service/described_answers.h"
#include "service/durability_fixture.h"
#include "service/private_postgres.h"
#include "service/shot_messages.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr char kShotPath[] = "/api/shot/sdkshot";
constexpr char kA[] = "127.0.0.220";
constexpr char kB[] = "127.0.0.221";
constexpr int kClients = 8;
constexpr int kKilled = 128 + SIGKILL;

class SharedDatabaseTest : public ServiceDurabilityTest {
  protected:
    // One server for the program; each test gets a database of its own.
    static void SetUpTestSuite() { server_ = std::make_unique<PrivatePostgres>(); }
    static void TearDownTestSuite() { server_.reset(); }

    static std::unique_ptr<PrivatePostgres> server_;
};

std::unique_ptr<PrivatePostgres> SharedDatabaseTest::server_;

TEST_F(SharedDatabaseTest, TwoInstancesKeepEveryShotAnswered200AcrossAKillAndADatabaseRestart) {
    const std::string database = server_->CreateDatabase();
    auto a = StartWith(kA, database);
    auto b = StartWith(kB, database);
    ASSERT_TRUE(a && b);
    LoadOutcome all;
    {
        PostLoad load_a(kA, "a-first", kClients);
        PostLoad load_b(kB, "b", kClients);
        ASSERT_TRUE(load_a.WaitFor200s(150, 30s) && load_b.WaitFor200s(150, 30s))
            << "the load did not get going\n"
            << Log();
        // kill -9 of one instance with posts and commits in flight: its
        // clients lose their connections; the other instance goes on.
        EXPECT_EQ(a->Stop(SIGKILL, 10s), kKilled);
        Append(all, load_a.Finish());
        a = StartWith(kA, database);
        ASSERT_TRUE(a);
        PostLoad load_a2(kA, "a-second", kClients);
        ASSERT_TRUE(load_a2.WaitFor200s(100, 30s)) << Log();
        // The database restarts under both: posts get 503 while it is away
        // and 200 again once it is back, with no instance restarted.
        server_->Restart();
        const std::size_t a_before = load_a2.Answered200s(), b_before = load_b.Answered200s();
        EXPECT_TRUE(load_a2.WaitFor200s(a_before + 100, 60s)) << Log();
        EXPECT_TRUE(load_b.WaitFor200s(b_before + 100, 60s)) << Log();
        Append(all, load_a2.Finish());
        Append(all, load_b.Finish());
    }
    std::printf("%zu posts: %zu answered 200, %zu otherwise, %zu unanswered, %zu not sent\n",
                all.posts(), all.answered_200.size(), all.answered_other.size(),
                all.unanswered.size(), all.not_sent.size());
    std::fflush(stdout);
    EXPECT_GT(all.answered_other.size(), 0u) << "no post met the database's restart";
    // While the database is away, a post is answered 503 with Retry-After,
    // so that the library posts it again.
    EXPECT_TRUE(all.not_unavailable.empty())
        << all.not_unavailable.size() << " answers other than 200 or 503 with Retry-After, "
        << "the first: " << all.not_unavailable.front();
    BeastClient reader = DescribedClient(kB, 80);
    ExpectStoredExactlyOnce(TagsFromApi(reader), all, true);
    EXPECT_EQ(a->Stop(SIGTERM, 10s), 0) << Log();
    EXPECT_EQ(b->Stop(SIGTERM, 10s), 0) << Log();
}

TEST_F(SharedDatabaseTest, ARepeatThroughEitherInstanceIsOneShotAndEachListsTheOthers) {
    const std::string database = server_->CreateDatabase();
    auto a = StartWith(kA, database);
    auto b = StartWith(kB, database);
    ASSERT_TRUE(a && b);
    BeastClient to_a = DescribedClient(kA, 80), to_b = DescribedClient(kB, 80);
    const auto post = [](BeastClient& client, const std::string& body) {
        const auto answer = client.PostJson(kShotPath, body);
        return answer ? static_cast<int>(answer->status) : 0;
    };
    // The library re-posts a shot whose answer it lost; a balancer may send
    // the second post to the other instance.
    ASSERT_EQ(post(to_a, shot_messages::kFullShot), 200);
    ASSERT_EQ(post(to_b, shot_messages::kFullShot), 200);
    ASSERT_EQ(post(to_b, shot_messages::kPutt), 200);

    const auto shots = [](BeastClient& client, const std::string& query) {
        const auto answer = client.Get("/api/shots?" + query);
        EXPECT_TRUE(answer && answer->status == 200);
        // No tag: this instance cannot tell from memory when the other stores.
        EXPECT_EQ(answer ? answer->Field("ETag") : "", "");
        return answer ? json::parse(answer->body).at("shots") : json::array();
    };
    for (BeastClient* client : {&to_a, &to_b}) {
        const json listed = shots(*client, "repeats=1");
        ASSERT_EQ(listed.size(), 3u) << listed.dump();
        EXPECT_EQ(listed[0].at("kind"), "putt");
        EXPECT_EQ(listed[1].at("repeatOf"), listed[2].at("id"));
        EXPECT_EQ(listed[2].at("repeatOf"), nullptr);
        EXPECT_EQ(shots(*client, "").size(), 2u);  // the repeat left out
    }
    EXPECT_EQ(a->Stop(SIGTERM, 10s), 0) << Log();
    EXPECT_EQ(b->Stop(SIGTERM, 10s), 0) << Log();
}

// The figure /metrics gives for `name`; -1 when it has none.
long Metric(BeastClient& client, const std::string& name) {
    const auto answer = client.Get("/metrics");
    if (!answer || answer->status != 200) {
        return -1;
    }
    const std::string line = "\n" + name + " ";
    const auto at = answer->body.find(line);
    return at == std::string::npos ? -1 : std::stol(answer->body.substr(at + line.size()));
}

// --database-pool N: reads at once use up to N connections of their own
// besides the writer's, and never more. Reads run on the front's threads,
// so there are more of those than connections: while the test holds a lock
// every read waits on, each read thread ends up either in the database on a
// connection of the pool, waiting on the lock, or waiting for a connection;
// once all are in one or the other, the split says how many the pool lent.
TEST_F(SharedDatabaseTest, ManyReadersUseThePoolAndNoMore) {
    constexpr int kPool = 3;
    constexpr int kReadThreads = 6;
    const std::string database = server_->CreateDatabase();
    auto service = StartWith(
        kA, database,
        {"--database-pool", std::to_string(kPool), "--read-threads", std::to_string(kReadThreads)});
    ASSERT_TRUE(service);
    BeastClient client = DescribedClient(kA, 80);
    ASSERT_EQ(client.PostJson(kShotPath, shot_messages::kFullShot)->status, 200);

    const std::unique_ptr<PGconn, decltype(&PQfinish)> locker(PQconnectdb(database.c_str()),
                                                              &PQfinish);
    const auto exec = [&](const char* sql) {
        const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(locker.get(), sql),
                                                                   &PQclear);
        return PQresultStatus(result.get()) == PGRES_COMMAND_OK;
    };
    ASSERT_TRUE(exec("BEGIN; LOCK TABLE shots, bay_days, bay_hours IN ACCESS EXCLUSIVE MODE"))
        << PQerrorMessage(locker.get());

    const std::string name = database.substr(database.rfind('/') + 1);
    std::atomic<bool> reading{true};
    std::atomic<int> failed{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4 * kPool; ++i) {  // more reads at once than read threads
        readers.emplace_back([&] {
            BeastClient reader = DescribedClient(kA, 80);
            while (reading) {
                const auto answer = reader.Get("/api/bays");
                failed += !answer || answer->status != 200;
            }
        });
    }
    // /metrics is answered on the connection's thread, never queued behind
    // the reads.
    int on_lock = 0;
    long for_connection = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (on_lock + for_connection < kReadThreads && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        on_lock = server_->WaitingForLocks(name);
        for_connection = Metric(client, "shot_service_reads_waiting_for_connection");
    }
    EXPECT_EQ(on_lock, kPool);
    EXPECT_EQ(for_connection, kReadThreads - kPool);
    // The pool's, the writer's and the test's own: no other.
    EXPECT_EQ(server_->ConnectionsTo(name), kPool + 2);

    EXPECT_TRUE(exec("COMMIT"));
    reading = false;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(Metric(client, "shot_service_reads_waiting_for_connection"), 0);
    EXPECT_EQ(service->Stop(SIGTERM, 10s), 0) << Log();
}

// The database's own words name its host, port and user: the log has them,
// a client gets a plain reason.
TEST_F(SharedDatabaseTest, AReadWhileTheDatabaseIsAwayIs503WithAPlainReason) {
    const std::string database = server_->CreateDatabase();
    auto a = StartWith(kA, database);
    ASSERT_TRUE(a);
    BeastClient client = DescribedClient(kA, 80);
    const auto posted = client.PostJson(kShotPath, shot_messages::kFullShot);
    ASSERT_TRUE(posted && posted->status == 200);
    server_->Stop();
    for (const char* target : {"/api/shots", "/api/bays", "/api/rejections"}) {
        const auto answer = client.Get(target);
        ASSERT_TRUE(answer) << target;
        EXPECT_EQ(answer->status, 503) << target;
        EXPECT_EQ(answer->body, "the shot store cannot be read now; try again\n") << target;
    }
    server_->Start();
    EXPECT_EQ(a->Stop(SIGTERM, 10s), 0) << Log();
    EXPECT_NE(Log().find("shot-service: a read failed: "), std::string::npos) << Log();
}

}  // namespace
