// A bay's figures over a range of receive times, and its sessions: runs of
// shots split at every gap of more than 30 minutes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shot_store.h"
#include "store_fixtures.h"

namespace {

using hlx_service::BayQuery;
using hlx_service::InsertOutcome;
using hlx_service::SessionQuery;
using store_fixtures::InsertAndWait;
using store_fixtures::MakeShot;

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kDay0 = 1'765'000'000'000;  // any fixed time

void Store(hlx_service::ShotStore& store, const std::string& serial, std::int64_t at,
           double ball_speed, bool putt = false, const std::optional<std::string>& bay = {},
           InsertOutcome expected = InsertOutcome::kStored) {
    const auto result = InsertAndWait(
        store, MakeShot(serial, at, {{"BallSpeed_MS", std::to_string(ball_speed)}}, putt, bay));
    ASSERT_EQ(result.outcome, expected) << serial << " at " << at << ": " << result.error;
}

TEST(ShotStoreBays, FiguresCoverTheRangeAskedForAndEveryBayIsListed) {
    auto store = hlx_service::OpenShotStore("sqlite::memory:");
    // Bay 1: two shots yesterday, two shots and a putt today. "U" (unmapped):
    // one shot yesterday only.
    const std::int64_t today = kDay0 + 24 * 60 * kMinute;
    Store(*store, "LM2-1", kDay0 + 1000, 50.0, false, "Bay 1");
    Store(*store, "LM2-1", kDay0 + 2000, 52.0, false, "Bay 1");
    Store(*store, "U", kDay0 + 3000, 40.0);
    Store(*store, "LM2-1", today + 1000, 60.0, false, "Bay 1");
    Store(*store, "LM2-1", today + 2000, 64.0, false, "Bay 1");
    Store(*store, "LM2-1", today + 3000, 2.0, true, "Bay 1");
    // A repeat is no shot of the range and no latest shot.
    Store(*store, "LM2-1", today + 4000, 2.0, true, "Bay 1", InsertOutcome::kRepeat);

    BayQuery since_today;
    since_today.since_ms = today;
    const auto bays = store->Bays(since_today);
    ASSERT_EQ(bays.size(), 2u);
    EXPECT_EQ(bays[0].bay, "Bay 1");
    EXPECT_TRUE(bays[0].mapped);
    EXPECT_EQ(bays[0].shots, 2);
    EXPECT_EQ(bays[0].putts, 1);
    EXPECT_EQ(bays[0].first_ms, today + 1000);
    EXPECT_EQ(bays[0].last_ms, today + 3000);
    EXPECT_EQ(bays[0].latest_ms, today + 3000);
    EXPECT_EQ(bays[0].shot_measures[0].count, 2);
    EXPECT_DOUBLE_EQ(bays[0].shot_measures[0].mean, 62.0);
    EXPECT_DOUBLE_EQ(bays[0].shot_measures[0].stddev, 2.0);
    EXPECT_DOUBLE_EQ(bays[0].putt_measures[0].mean, 2.0);
    // Listed with nothing in the range, and its latest shot.
    EXPECT_EQ(bays[1].bay, "U");
    EXPECT_FALSE(bays[1].mapped);
    EXPECT_EQ(bays[1].shots + bays[1].putts, 0);
    EXPECT_EQ(bays[1].latest_ms, kDay0 + 3000);
    EXPECT_EQ(bays[1].shot_measures[0].count, 0);

    // One bay, a closed range: yesterday's two shots of Bay 1.
    BayQuery yesterday;
    yesterday.bay = "Bay 1";
    yesterday.since_ms = kDay0;
    yesterday.until_ms = today;
    const auto one = store->Bays(yesterday);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].shots, 2);
    EXPECT_DOUBLE_EQ(one[0].shot_measures[0].mean, 51.0);
    EXPECT_EQ(one[0].latest_ms, today + 3000);

    BayQuery unknown;
    unknown.bay = "Bay 9";
    EXPECT_TRUE(store->Bays(unknown).empty());
}

struct SessionCase {
    const char* name;
    std::vector<std::int64_t> minutes;                // receive times, in minutes; negative: a putt
    std::vector<std::vector<std::int64_t>> sessions;  // newest first: first, last, count
};

TEST(ShotStoreSessions, SplitAtGapsOfMoreThanThirtyMinutes) {
    const SessionCase cases[] = {
        {"one shot", {10}, {{10, 10, 1}}},
        {"a gap of exactly 30 minutes stays one session", {10, 40, 70}, {{10, 70, 3}}},
        {"31 minutes apart are two", {10, 41, 45}, {{41, 45, 2}, {10, 10, 1}}},
        {"putts count in the session", {0, -5, 200, -210}, {{200, 210, 2}, {0, 5, 2}}},
    };
    for (const SessionCase& c : cases) {
        auto store = hlx_service::OpenShotStore("sqlite::memory:");
        double speed = 40.0;
        for (const std::int64_t minute : c.minutes) {
            Store(*store, "LM2-7", kDay0 + std::abs(minute) * kMinute, speed += 1, minute < 0,
                  "Bay 7");
        }
        SessionQuery query;
        query.bay = "Bay 7";
        const auto page = store->Sessions(query);
        ASSERT_EQ(page.sessions.size(), c.sessions.size()) << c.name;
        for (std::size_t i = 0; i < c.sessions.size(); ++i) {
            const auto& s = page.sessions[i];
            EXPECT_EQ(s.first_ms, kDay0 + c.sessions[i][0] * kMinute) << c.name << " #" << i;
            EXPECT_EQ(s.last_ms, kDay0 + c.sessions[i][1] * kMinute) << c.name << " #" << i;
            EXPECT_EQ(s.shots + s.putts, c.sessions[i][2]) << c.name << " #" << i;
        }
        EXPECT_FALSE(page.next_until) << c.name;
    }
}

TEST(ShotStoreSessions, PagesByUntilAndCountsPuttsAndRepeatsApart) {
    auto store = hlx_service::OpenShotStore("sqlite::memory:");
    // Three sessions of Bay 7, a day apart; another bay's shots in between.
    for (int day = 0; day < 3; ++day) {
        const std::int64_t start = kDay0 + day * 24 * 60 * kMinute;
        Store(*store, "LM2-7", start, 50.0 + day, false, "Bay 7");
        Store(*store, "LM2-7", start + kMinute, 2.0 + day, true, "Bay 7");
        Store(*store, "LM2-8", start + 2 * kMinute, 45.0, false, "Bay 8");
        Store(*store, "LM2-7", start + 3 * kMinute, 2.0 + day, true, "Bay 7",
              InsertOutcome::kRepeat);
    }
    SessionQuery query;
    query.bay = "Bay 7";
    query.limit = 2;
    const auto first = store->Sessions(query);
    ASSERT_EQ(first.sessions.size(), 2u);
    const std::int64_t day2 = kDay0 + 2 * 24 * 60 * kMinute;
    EXPECT_EQ(first.sessions[0].first_ms, day2);
    EXPECT_EQ(first.sessions[0].last_ms, day2 + 3 * kMinute);  // the repeat is in it
    EXPECT_EQ(first.sessions[0].shots, 1);
    EXPECT_EQ(first.sessions[0].putts, 1);
    EXPECT_EQ(first.sessions[0].repeats, 1);
    ASSERT_TRUE(first.next_until);
    EXPECT_EQ(*first.next_until, first.sessions[1].first_ms);

    query.until_ms = first.next_until;
    const auto second = store->Sessions(query);
    ASSERT_EQ(second.sessions.size(), 1u);
    EXPECT_EQ(second.sessions[0].first_ms, kDay0);
    EXPECT_FALSE(second.next_until);

    query.bay = "Bay 9";
    query.until_ms.reset();
    EXPECT_TRUE(store->Sessions(query).sessions.empty());
}

}  // namespace
