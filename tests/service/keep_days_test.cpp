// --keep-days on SQLite with a clock of the test's: exactly the shots older
// than the cutoff go (a repeat with its first shot), in batches, the per-day
// sums equal those computed from the shots left, and the runs repeat each
// period until stopped; a run that fails says what it removed before.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "service/bay_days_fixture.h"
#include "service/flight_fixture.h"
#include "service/keep_days_fixture.h"
#include "service/memory_shot_store.h"
#include "shot_pruner.h"
#include "shot_store.h"
#include "store_fixtures.h"

namespace {

using bay_days_fixture::kDay;
using bay_days_fixture::kDay0;
using keep_days_fixture::Ids;
using keep_days_fixture::IdsLeft;

struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
    void Add(const std::string& line) {
        const std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    }
    std::size_t size() {
        const std::lock_guard<std::mutex> lock(mutex);
        return lines.size();
    }
};

class KeepDays : public ::testing::Test {
  protected:
    void SetUp() override {
        store_ = hlx_service::OpenShotStore("sqlite:" + (folder_.path() / "shots.db").string());
        bay_days_fixture::Seed(*store_, {});
    }

    hlx_service::PruneSettings Settings(std::int64_t now_ms, int keep_days) {
        hlx_service::PruneSettings settings;
        settings.keep_days = keep_days;
        settings.now_ms = [now_ms] { return now_ms; };
        settings.batch = 7;  // many batches over the seed
        settings.pause = std::chrono::milliseconds(0);
        return settings;
    }

    store_fixtures::TempFolder folder_;
    std::unique_ptr<hlx_service::ShotStore> store_;
    Lines log_;
};

TEST_F(KeepDays, RemovesExactlyTheShotsOlderThanTheCutoffAndKeepsTheSumsTrue) {
    // Not at a midnight, so that one day's sums lose some shots and keep others.
    const std::int64_t cutoff = kDay0 + kDay + kDay / 3;
    // A shot a second before the cutoff and its repeat a second after; one
    // exactly at the cutoff.
    auto first =
        store_fixtures::MakeShot("LM2-1", cutoff - 1000, {{"BallSpeed_MS", "61"}}, false, "Bay 1");
    ASSERT_EQ(store_fixtures::InsertAndWait(*store_, first).outcome,
              hlx_service::InsertOutcome::kStored);
    first.received_ms = cutoff + 1000;
    ASSERT_EQ(store_fixtures::InsertAndWait(*store_, first).outcome,
              hlx_service::InsertOutcome::kRepeat);
    ASSERT_EQ(store_fixtures::InsertAndWait(
                  *store_, store_fixtures::MakeShot("LM2-2", cutoff, {{"BallSpeed_MS", "62"}},
                                                    false, "Bay 2"))
                  .outcome,
              hlx_service::InsertOutcome::kStored);

    const auto before = flight_fixture::AllShots(*store_);
    const auto want = IdsLeft(before, cutoff);
    ASSERT_LT(want.size() + 20, before.size());  // a fair share goes
    const std::optional<std::uint64_t> mark = store_->ChangeMark();
    ASSERT_TRUE(mark.has_value());

    hlx_service::ShotPruner pruner(*store_, Settings(cutoff + 2 * kDay, 2),
                                   [&](const std::string& line) { log_.Add(line); });
    const std::int64_t removed = pruner.RunOnce();

    EXPECT_EQ(removed, static_cast<std::int64_t>(before.size() - want.size()));
    EXPECT_EQ(Ids(flight_fixture::AllShots(*store_)), want);
    bay_days_fixture::ExpectBaysAsComputed(*store_);
    EXPECT_EQ(store_->Stats().shots_removed, static_cast<std::uint64_t>(removed));
    // A read's tag follows the store's mark: answers cached before the
    // removal would still show the removed shots.
    EXPECT_NE(store_->ChangeMark(), mark);
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_EQ(log_.lines[0], "keep days: removed " + std::to_string(removed) +
                                 " shots received before 2025-11-09T08:00:00.000Z");

    // Nothing more is old: a second run removes nothing and changes nothing.
    const std::optional<std::uint64_t> after = store_->ChangeMark();
    EXPECT_EQ(pruner.RunOnce(), 0);
    EXPECT_EQ(store_->ChangeMark(), after);
    EXPECT_EQ(store_->Stats().shots_removed, static_cast<std::uint64_t>(removed));
}

TEST_F(KeepDays, RunsAtStartAndThenEachPeriodUntilStopped) {
    std::atomic<std::int64_t> now{kDay0};  // nothing is old yet
    hlx_service::PruneSettings settings = Settings(0, 1);
    settings.now_ms = [&] { return now.load(); };
    settings.period = std::chrono::milliseconds(20);
    hlx_service::ShotPruner pruner(*store_, settings,
                                   [&](const std::string& line) { log_.Add(line); });
    pruner.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (log_.size() < 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    now = kDay0 + 10 * kDay;  // everything is old
    while (!flight_fixture::AllShots(*store_).empty() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pruner.Stop();
    EXPECT_TRUE(flight_fixture::AllShots(*store_).empty());
    const std::lock_guard<std::mutex> lock(log_.mutex);
    ASSERT_GE(log_.lines.size(), 2u);
    EXPECT_EQ(log_.lines[0].rfind("keep days: removed 0 shots", 0), 0u) << log_.lines[0];
}

// A call that removed rows and then failed (a partition dropped, the batch
// after it refused): the run's line counts those rows, as the metric does.
TEST(KeepDaysFailure, TheRunSaysWhatACallRemovedBeforeItFailed) {
    hlx_service_test::MemoryShotStore store;
    bay_days_fixture::Seed(store, {});
    const std::size_t before = flight_fixture::AllShots(store).size();
    store.deletes_fail_partway = true;
    std::vector<std::string> lines;
    hlx_service::PruneSettings settings;
    settings.keep_days = 1;
    settings.now_ms = [] { return kDay0 + 10 * kDay; };
    settings.batch = 7;
    hlx_service::ShotPruner pruner(store, settings,
                                   [&](const std::string& line) { lines.push_back(line); });

    const std::int64_t removed = pruner.RunOnce();
    const auto gone = static_cast<std::int64_t>(before - flight_fixture::AllShots(store).size());
    EXPECT_GE(gone, 7);
    EXPECT_EQ(removed, gone);
    EXPECT_EQ(store.Stats().shots_removed, static_cast<std::uint64_t>(gone));
    EXPECT_EQ(lines, std::vector<std::string>{"keep days: the double was told to fail; removed " +
                                              std::to_string(gone) +
                                              " before that, trying again in the next run"});
}

}  // namespace
