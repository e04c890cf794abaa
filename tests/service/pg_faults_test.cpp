// The PostgreSQL store when its database goes away: posts in flight are
// answered unavailable, never stored unless committed; the store takes shots
// again once the database is back, without being reopened.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "pg_fixture.h"
#include "store_fixtures.h"

namespace {

using hlx_service::InsertOutcome;
using hlx_service::InsertResult;
using store_fixtures::InsertAndWait;
using store_fixtures::MakeShot;
using namespace std::chrono_literals;

using PgFaults = PgTest;

// Threads that post distinct shots one after another until told to stop,
// keeping every answer.
class Posters {
  public:
    Posters(hlx_service::ShotStore& store, int threads) {
        for (int t = 0; t < threads; ++t) {
            threads_.emplace_back([this, &store, t] { Post(store, t); });
        }
    }
    ~Posters() { Stop(); }
    Posters(const Posters&) = delete;
    Posters& operator=(const Posters&) = delete;

    // Waits (generously) until `count` more answers of this outcome came in.
    bool WaitFor(InsertOutcome outcome, int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        const int target = Count(outcome) + count;
        return answered_.wait_for(lock, 60s, [&] { return Count(outcome) >= target; });
    }
    void Stop() {
        posting_ = false;
        for (auto& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }
    std::vector<std::int64_t> stored_ids() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return stored_ids_;
    }
    int Count(InsertOutcome outcome) const {
        return outcome == InsertOutcome::kStored ? static_cast<int>(stored_ids_.size())
                                                 : unavailable_;
    }

  private:
    void Post(hlx_service::ShotStore& store, int thread) {
        for (int n = 0; posting_; ++n) {
            const auto result =
                InsertAndWait(store, MakeShot("SN-" + std::to_string(thread), n * 1000,
                                              {{"BallSpeed_MS", std::to_string(n)}}));
            const std::lock_guard<std::mutex> lock(mutex_);
            if (result.outcome == InsertOutcome::kStored) {
                stored_ids_.push_back(result.id);
            } else {
                ASSERT_EQ(result.outcome, InsertOutcome::kUnavailable);
                EXPECT_FALSE(result.error.empty());
                ++unavailable_;
            }
            answered_.notify_all();
        }
    }

    std::atomic<bool> posting_{true};
    std::mutex mutex_;
    std::condition_variable answered_;
    std::vector<std::int64_t> stored_ids_;
    int unavailable_ = 0;
    std::vector<std::thread> threads_;  // last: they use the members above
};

TEST_F(PgFaults, ADatabaseStoppedUnderLoadStoresNothingItDidNotAnswerAndComesBack) {
    hlx_service::PgStoreOptions options;
    options.writer.last_retry = 200ms;  // back soon after the server is
    auto store = Open(options);
    Posters posters(*store, 4);
    ASSERT_TRUE(posters.WaitFor(InsertOutcome::kStored, 100));

    server().Stop();
    ASSERT_TRUE(posters.WaitFor(InsertOutcome::kUnavailable, 20));
    EXPECT_THROW(store->Shots({}), hlx_service::StoreReadError);
    EXPECT_THROW(store->Bays({}), hlx_service::StoreReadError);
    EXPECT_FALSE(store->Healthy());
    // Once the writer knows the database is away, a post is answered at once.
    bool answered_at_once = false;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!answered_at_once && std::chrono::steady_clock::now() < deadline) {
        // Shared: an answer that does not come at once comes after this turn.
        const auto answered = std::make_shared<std::atomic<bool>>(false);
        store->Insert(MakeShot("SN-X", 0, {}), [answered](InsertResult result) {
            EXPECT_EQ(result.outcome, InsertOutcome::kUnavailable);
            *answered = true;
        });
        answered_at_once = *answered;
        if (!answered_at_once) {
            InsertAndWait(*store, MakeShot("SN-X", 0, {}));  // paces the loop on an answer
        }
    }
    EXPECT_TRUE(answered_at_once);

    server().Start();
    ASSERT_TRUE(posters.WaitFor(InsertOutcome::kStored, 100));
    posters.Stop();
    EXPECT_NO_THROW(store->Shots({}));
    EXPECT_TRUE(store->Healthy());
    EXPECT_GT(store->Stats().failed_commits, 0u);

    // Every shot answered stored is in the table.
    const auto ids = posters.stored_ids();
    std::string list = "{";
    for (const std::int64_t id : ids) {
        list += (list.size() > 1 ? "," : "") + std::to_string(id);
    }
    const hlx_service::PgConn connection = Connect();
    const auto found = hlx_service::ExecPg(
        connection.get(), "SELECT count(*) FROM shots WHERE id = ANY($1::bigint[])", {list + "}"});
    EXPECT_EQ(hlx_service::PgInt(found.get(), 0, 0), static_cast<std::int64_t>(ids.size()));
    // Nothing stored twice: each post had a body of its own.
    EXPECT_EQ(Ask("SELECT count(*) - count(DISTINCT body) FROM shots"), "0");
}

TEST_F(PgFaults, ARestartWhileIdleCostsNoAnswer) {
    auto store = Open();
    ASSERT_EQ(InsertAndWait(*store, MakeShot("SN", 1000, {})).outcome, InsertOutcome::kStored);
    ASSERT_EQ(store->Shots({}).shots.size(), 1u);  // a reading connection is kept

    server().Restart();
    const auto after = InsertAndWait(*store, MakeShot("SN", 2000, {{"BallSpeed_MS", "1.0"}}));
    EXPECT_EQ(after.outcome, InsertOutcome::kStored) << after.error;
    EXPECT_EQ(store->Shots({}).shots.size(), 2u);
    EXPECT_TRUE(store->Healthy());
}

}  // namespace
