// The PostgreSQL writer's batches: the shots of one transaction go to the
// server together, and still decide repeats one after another, across
// instances, and as a whole when one of them fails.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "pg_fixture.h"
#include "postgres/inserts.h"
#include "store_fixtures.h"

namespace {

using hlx_service::InsertOutcome;
using hlx_service::InsertResult;
using hlx_service::ShotRecord;
using hlx_service::ShotStore;
using store_fixtures::InsertAndWait;
using store_fixtures::MakeShot;
using namespace std::chrono_literals;

// Answers to inserts made without waiting, kept in the order made.
class Answers {
  public:
    void Insert(ShotStore& store, ShotRecord shot) {
        std::size_t at = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            at = results_.size();
            results_.emplace_back();
        }
        store.Insert(std::move(shot), [this, at](InsertResult result) {
            const std::lock_guard<std::mutex> lock(mutex_);
            results_[at] = std::move(result);
            ++answered_;
            changed_.notify_all();
        });
    }
    // Waits (generously) for every answer.
    std::vector<InsertResult> All() {
        std::unique_lock<std::mutex> lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, 60s, [&] { return answered_ == results_.size(); }));
        return results_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<InsertResult> results_;
    std::size_t answered_ = 0;
};

class PgBatch : public PgTest {
  protected:
    // Holds the advisory lock of `serial`'s shots on a connection of the
    // test's own, then gives each store a shot of that serial: each writer
    // takes it into a transaction and waits there for the lock, so that
    // what is inserted next queues up and goes to the server as one batch
    // once Release is called.
    void Hold(const std::string& serial, const std::vector<ShotStore*>& stores) {
        holder_ = Connect();
        const ShotRecord probe = MakeShot(serial, 0, {});
        const auto keys = hlx_service::PgInserts::LockKeys({&probe});
        ASSERT_EQ(keys.size(), 1u);
        hlx_service::ExecPg(holder_.get(), "SELECT pg_advisory_lock($1)",
                            {hlx_service::PgNumber(keys[0])});
        for (std::size_t i = 0; i < stores.size(); ++i) {
            held_.Insert(*stores[i], MakeShot(serial, 1, {{"Azimuth_DEG", std::to_string(i)}}));
        }
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (Ask("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted") !=
               std::to_string(stores.size())) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no writer waits on the lock";
            std::this_thread::sleep_for(5ms);
        }
    }
    void Release() { holder_.reset(); }  // a session's locks end with it

    // The shots Hold gave the writers, answered.
    std::vector<InsertResult> Held() { return held_.All(); }

  private:
    hlx_service::PgConn holder_;
    Answers held_;
};

TEST_F(PgBatch, EqualShotsInOneBatchAndInTwoInstancesBatchesAreOneShot) {
    auto a = Open();
    auto b = Open();
    Hold("SN", {a.get(), b.get()});
    // Each instance's next batch holds the same body twice, as re-posts
    // arriving a moment apart; the two batches race for the lock.
    const store_fixtures::Members speed = {{"BallSpeed_MS", "61.000000"}};
    Answers answers;
    for (int n = 0; n < 2; ++n) {
        answers.Insert(*a, MakeShot("SN", 5000 + n, speed));
        answers.Insert(*b, MakeShot("SN", 5000 + n, speed));
    }
    Release();
    for (const InsertResult& held : Held()) {
        EXPECT_EQ(held.outcome, InsertOutcome::kStored) << held.error;
    }
    const auto results = answers.All();
    std::vector<InsertResult> firsts;
    for (const InsertResult& result : results) {
        if (result.outcome == InsertOutcome::kStored) {
            firsts.push_back(result);
        }
    }
    ASSERT_EQ(firsts.size(), 1u);
    for (const InsertResult& result : results) {
        if (result.outcome != InsertOutcome::kStored) {
            EXPECT_EQ(result.outcome, InsertOutcome::kRepeat) << result.error;
            EXPECT_EQ(result.repeat_of, firsts[0].id);
        }
    }
    // The held shot, then the pair: two transactions each.
    EXPECT_EQ(a->Stats().commits, 2u);
    EXPECT_EQ(b->Stats().commits, 2u);
    EXPECT_EQ(Ask("SELECT count(*) FROM shots WHERE repeat_of IS NULL"), "3");
}

TEST_F(PgBatch, ARowTheDatabaseRefusesFailsItsWholeBatchAndTheNextBatchStores) {
    auto store = Open();
    Hold("SN", {store.get()});
    // Algorithm is a 4-byte integer column: this one is out of its range.
    const ShotRecord good = MakeShot("SN", 5000, {{"BallSpeed_MS", "50.000000"}});
    const ShotRecord refused = MakeShot("SN", 5001, {{"Algorithm", "9999999999"}});
    const ShotRecord other = MakeShot("SN", 5002, {{"BallSpeed_MS", "51.000000"}});
    Answers answers;
    for (const ShotRecord* shot : {&good, &refused, &other}) {
        answers.Insert(*store, *shot);
    }
    Release();
    ASSERT_EQ(Held().at(0).outcome, InsertOutcome::kStored);
    for (const InsertResult& result : answers.All()) {
        EXPECT_EQ(result.outcome, InsertOutcome::kUnavailable);
        EXPECT_NE(result.error.find("out of range"), std::string::npos) << result.error;
    }
    EXPECT_EQ(Ask("SELECT count(*) FROM shots"), "1");
    EXPECT_EQ(store->Stats().failed_commits, 1u);
    // The connection is out of the failed batch: the same shots store now,
    // none a repeat of something the failed batch left behind.
    EXPECT_EQ(InsertAndWait(*store, good).outcome, InsertOutcome::kStored);
    EXPECT_EQ(InsertAndWait(*store, other).outcome, InsertOutcome::kStored);
    EXPECT_EQ(Ask("SELECT count(*) FROM shots"), "3");
}

}  // namespace
