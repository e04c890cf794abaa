// What the shot service keeps when it is killed, runs out of disk or is
// stopped under load: every post it answered 200, exactly once. Each case
// runs the program on a loopback address of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "service/described_answers.h"
#include "service/durability_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr char kShotPath[] = "/api/shot/sdkshot";
constexpr int kClients = 16;
constexpr int kKilled = 128 + SIGKILL;

void Report(const std::string& what, const LoadOutcome& outcome, std::size_t stored) {
    std::printf(
        "%s: %zu posts: %zu answered 200, %zu otherwise, %zu unanswered, %zu not sent; "
        "%zu stored\n",
        what.c_str(), outcome.posts(), outcome.answered_200.size(), outcome.answered_other.size(),
        outcome.unanswered.size(), outcome.not_sent.size(), stored);
    std::fflush(stdout);
}

// Lets a load get going, then run on for a second, so that a signal sent
// next falls among posts in flight and commits under way.
void RunLoad(PostLoad& load) {
    ASSERT_TRUE(load.WaitFor200s(200, 30s)) << "the load did not get going";
    std::this_thread::sleep_for(1s);  // the load's length, not a wait for anything
}

TEST_F(ServiceDurabilityTest, KeepsEveryShotAnswered200AcrossKills) {
    const std::string address = "127.0.0.210";
    constexpr int kKills = 3;
    LoadOutcome all;
    for (int run = 0; run <= kKills; ++run) {
        SCOPED_TRACE("after " + std::to_string(run) + " kills");
        auto service = Start(address, database_);
        ASSERT_TRUE(service);
        {
            BeastClient reader = DescribedClient(address, 80);
            const StoredTags stored = TagsFromApi(reader);
            ExpectStoredExactlyOnce(stored, all);
            Report("after " + std::to_string(run) + " kills", all, stored.size());
        }
        if (run == kKills) {
            EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << Log();
            break;
        }
        PostLoad load(address, "kill" + std::to_string(run), kClients);
        ASSERT_NO_FATAL_FAILURE(RunLoad(load));
        EXPECT_EQ(service->Stop(SIGKILL, 10s), kKilled);
        const LoadOutcome outcome = load.Finish();
        // The post each client had on the wire when the service died got no
        // answer: it may be stored or not, and the client cannot tell. The
        // library posts such a shot again, and the repeat rule makes the
        // second post one shot with the first.
        EXPECT_EQ(outcome.answered_other.size(), 0u);
        Append(all, outcome);
    }
}

// Writes to path until the file system has no room left.
void FillUp(const fs::path& path) {
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> filler(std::fopen(path.c_str(), "wb"),
                                                                    &std::fclose);
    ASSERT_TRUE(filler);
    std::setvbuf(filler.get(), nullptr, _IONBF, 0);
    for (const std::size_t size : {std::size_t{64 * 1024}, std::size_t{4096}}) {
        const std::string chunk(size, 'f');
        while (std::fwrite(chunk.data(), 1, size, filler.get()) == size) {
        }
        std::clearerr(filler.get());
    }
}

TEST_F(ServiceDurabilityTest, AFullFileSystemGets503sUntilThereIsRoomAgain) {
    const std::string address = "127.0.0.211";
    const fs::path small = dir_ / "small";
    ASSERT_TRUE(MountSmallFileSystem(small, "2m"));
    const fs::path database = small / "shots.db";
    auto service = Start(address, database);
    ASSERT_TRUE(service);
    BeastClient client = DescribedClient(address, 80);
    LoadOutcome posted;
    int sent = 0;
    // Posts the next shot; its status, or 0 for no answer.
    const auto post = [&](const std::string& phase) -> int {
        const std::string tag = phase + "-n" + std::to_string(++sent);
        const auto answer = client.PostJson(kShotPath, TaggedShot(tag));
        if (!answer) {
            (client.connect_failed() ? posted.not_sent : posted.unanswered).push_back(tag);
            return 0;
        }
        if (answer->status == 503) {
            EXPECT_FALSE(answer->Field("Retry-After").empty());
        }
        (answer->status == 200 ? posted.answered_200 : posted.answered_other).push_back(tag);
        return answer->status;
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(post("room"), 200);
    }

    FillUp(small / "filler");
    // Posts may still fit in pages the database already has; once they do
    // not, a post gets 503.
    int refused = 0;
    for (int i = 0; i < 2000 && refused < 3; ++i) {
        const int status = post("full");
        ASSERT_TRUE(status == 200 || status == 503) << status;
        refused += status == 503 ? 1 : 0;
    }
    ASSERT_EQ(refused, 3) << "no 503 with the disk full: " << Log();
    EXPECT_EQ(service->WaitForExit(0ms), -1) << "the service ended: " << Log();
    // Reading needs no room: the store still answers, and so do its reads.
    for (const char* target : {"/healthz", "/api/shots?limit=1", "/metrics"}) {
        const auto answer = client.Get(target);
        ASSERT_TRUE(answer) << target << " is not answered";
        EXPECT_EQ(answer->status, 200) << target << ": " << answer->body;
    }

    fs::remove(small / "filler");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(post("freed"), 200);
    }
    const StoredTags stored = TagsFromApi(client);
    ExpectStoredExactlyOnce(stored, posted);
    EXPECT_TRUE(posted.unanswered.empty() && posted.not_sent.empty());
    Report("full file system", posted, stored.size());

    // The file is whole: a service started on it again reads the same.
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << Log();
    service = Start(address, database);
    ASSERT_TRUE(service);
    BeastClient again = DescribedClient(address, 80);
    EXPECT_EQ(TagsFromApi(again), stored);
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << Log();
}

TEST_F(ServiceDurabilityTest, StopsOnSigtermUnderLoadKeepingEveryShotAnswered200) {
    const std::string address = "127.0.0.212";
    auto service = Start(address, database_);
    ASSERT_TRUE(service);
    PostLoad load(address, "term", kClients);
    ASSERT_NO_FATAL_FAILURE(RunLoad(load));
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << Log();
    const LoadOutcome outcome = load.Finish();
    // The commits in flight finish before the store closes: a post is
    // answered 200, or (sent as the connections close) not at all.
    EXPECT_EQ(outcome.answered_other.size(), 0u);
    EXPECT_NE(Log().find("\nshot-service stopped\n"), std::string::npos) << Log();
    // Read from the file itself, with no service in between.
    const StoredTags stored = TagsFromFile(database_);
    ExpectStoredExactlyOnce(stored, outcome);
    Report("SIGTERM", outcome, stored.size());
}

TEST_F(ServiceDurabilityTest, ARepeatToARestartedServiceIsOneShot) {
    const std::string address = "127.0.0.213";
    const std::string body = TaggedShot("repeat-after-kill");
    auto service = Start(address, database_);
    ASSERT_TRUE(service);
    {
        BeastClient client = DescribedClient(address, 80);
        const auto first = client.PostJson(kShotPath, body);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->status, 200);
    }
    // Killed after the 200, as if the answer had been lost on the way.
    EXPECT_EQ(service->Stop(SIGKILL, 10s), kKilled);
    service = Start(address, database_);
    ASSERT_TRUE(service);
    BeastClient client = DescribedClient(address, 80);
    const auto again = client.PostJson(kShotPath, body);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);

    const auto shots = client.Get("/api/shots");
    ASSERT_TRUE(shots && shots->status == 200);
    EXPECT_EQ(json::parse(shots->body).at("shots").size(), 1u) << shots->body;
    const auto all = client.Get("/api/shots?repeats=1");
    ASSERT_TRUE(all && all->status == 200);
    const json listed = json::parse(all->body).at("shots");
    ASSERT_EQ(listed.size(), 2u) << all->body;
    EXPECT_EQ(listed[0].at("repeatOf"), listed[1].at("id"));
    EXPECT_EQ(listed[1].at("repeatOf"), nullptr);
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << Log();
}

// SQLite's online backup (what `sqlite3 shots.db ".backup …"` does), taken
// while the service writes: the copy opens as a database of its own and
// holds every shot answered 200 before the backup began.
TEST_F(ServiceDurabilityTest, ABackupTakenWhileItWritesHoldsTheShotsBeforeIt) {
    const std::string address = "127.0.0.214";
    auto service = Start(address, database_);
    ASSERT_TRUE(service);
    LoadOutcome before;
    {
        PostLoad load(address, "before", 4);
        ASSERT_TRUE(load.WaitFor200s(100, 30s)) << Log();
        before = load.Finish();
    }
    const std::filesystem::path backup = dir_ / "backup.db";
    LoadOutcome during;
    {
        PostLoad load(address, "during", 4);
        ASSERT_TRUE(load.WaitFor200s(50, 30s)) << Log();
        sqlite3* source = nullptr;
        sqlite3* copy = nullptr;
        ASSERT_EQ(sqlite3_open_v2(database_.c_str(), &source, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_open(backup.c_str(), &copy), SQLITE_OK);
        sqlite3_backup* step = sqlite3_backup_init(copy, "main", source, "main");
        ASSERT_NE(step, nullptr) << sqlite3_errmsg(copy);
        EXPECT_EQ(sqlite3_backup_step(step, -1), SQLITE_DONE);
        EXPECT_EQ(sqlite3_backup_finish(step), SQLITE_OK);
        sqlite3_close(copy);
        sqlite3_close(source);
        during = load.Finish();
    }
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << Log();

    auto restored = Start(address, backup);
    ASSERT_TRUE(restored);
    BeastClient client = DescribedClient(address, 80);
    const StoredTags stored = TagsFromApi(client);
    for (const std::string& tag : before.answered_200) {
        EXPECT_EQ(stored.count(tag), 1u) << tag << " is not in the backup";
    }
    // The rest is some of the shots posted while it was taken, each once.
    std::set<std::string> posted(before.answered_200.begin(), before.answered_200.end());
    for (const auto* tags : {&during.answered_200, &during.unanswered, &during.answered_other}) {
        posted.insert(tags->begin(), tags->end());
    }
    for (const auto& [tag, count] : stored) {
        EXPECT_EQ(count, 1) << tag;
        EXPECT_EQ(posted.count(tag), 1u) << tag << " was never posted";
    }
    EXPECT_EQ(restored->Stop(SIGTERM, 5s), 0) << Log();
}

}  // namespace
