// A big store's history: the stream keeps the shape it promises over its
// days, and what it writes reads back from the store as sessions, putts and
// repeats.
#include "service/range_seed.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "service/temp_folder.h"

namespace {

using shot_seed::RangePlan;
using shot_seed::RangeStream;
using shot_seed::SeedShot;

constexpr std::int64_t kNow = 1'797'000'000'000;  // 2026-12-12
constexpr std::int64_t kDay = 24 * 3600 * 1000;

struct Drawn {
    std::vector<SeedShot> shots;
    std::vector<bool> repeats;
    std::int64_t sessions = 0;
};

Drawn Draw(const RangePlan& plan) {
    RangeStream stream(plan);
    Drawn drawn;
    SeedShot shot;
    bool repeat = false;
    while (stream.Next(shot, repeat)) {
        drawn.shots.push_back(shot);
        drawn.repeats.push_back(repeat);
    }
    drawn.sessions = stream.sessions();
    return drawn;
}

TEST(RangeSeed, StreamsTheBaysSessionsOldestFirstOverItsDays) {
    const RangePlan plan{20'000, 7, 60, 42, kNow, 0.01};
    const Drawn drawn = Draw(plan);
    std::int64_t played = 0, repeats = 0, putts = 0;
    std::map<std::string, const SeedShot*> last_played;  // per bay
    for (std::size_t i = 0; i < drawn.shots.size(); ++i) {
        const SeedShot& shot = drawn.shots[i];
        if (i > 0) {
            ASSERT_LE(drawn.shots[i - 1].received_ms, shot.received_ms) << i;
        }
        if (drawn.repeats[i]) {
            ++repeats;
            // The bay's shot before it, again, well inside the repeat window.
            const SeedShot* first = last_played[*shot.bay];
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->values, shot.values);
            EXPECT_LT(shot.received_ms - first->received_ms, 180'000);
        } else {
            ++played;
            putts += shot.putt ? 1 : 0;
            last_played[*shot.bay] = &shot;
        }
    }
    EXPECT_EQ(played, plan.shots);
    EXPECT_EQ(last_played.size(), 7u);
    EXPECT_NEAR(static_cast<double>(repeats) / static_cast<double>(plan.shots), 0.01, 0.005);
    EXPECT_NEAR(static_cast<double>(putts) / static_cast<double>(plan.shots), 0.1, 0.05);
    EXPECT_GE(drawn.sessions, plan.shots / 80);
    EXPECT_LE(drawn.sessions, plan.shots / 20);
    // The days are filled: it starts near their start and ends before now.
    EXPECT_GE(drawn.shots.front().received_ms, kNow - 60 * kDay);
    EXPECT_LT(drawn.shots.front().received_ms, kNow - 58 * kDay);
    EXPECT_LE(drawn.shots.back().received_ms, kNow);
    EXPECT_GT(drawn.shots.back().received_ms, kNow - 2 * kDay);

    // The same plan, the same shots; another seed, others.
    const Drawn again = Draw(plan);
    ASSERT_EQ(again.shots.size(), drawn.shots.size());
    EXPECT_EQ(again.shots.back().values, drawn.shots.back().values);
    RangePlan other = plan;
    other.seed = 43;
    EXPECT_NE(Draw(other).shots.back().values, drawn.shots.back().values);
}

TEST(RangeSeed, EveryDrawStaysWithinItsDays) {
    // Tight and loose plans alike: the gaps make room for what is left.
    for (const RangePlan& base :
         {RangePlan{20'000, 7, 4, 0, kNow, 0.05}, RangePlan{2'000, 3, 365, 0, kNow, 0.01}}) {
        for (std::uint32_t seed = 1; seed <= 10; ++seed) {
            RangePlan plan = base;
            plan.seed = seed;
            const Drawn drawn = Draw(plan);
            EXPECT_GE(drawn.shots.front().received_ms, kNow - plan.days * kDay) << seed;
            EXPECT_LE(drawn.shots.back().received_ms, kNow) << seed;
        }
    }
}

TEST(RangeSeed, RefusesAPlanWhoseShotsDoNotFitItsDays) {
    // 40 bays at most ~35 sessions of 50 shots a day each.
    EXPECT_THROW(RangeStream({10'000'000, 40, 100, 1, kNow, 0.01}), std::invalid_argument);
    EXPECT_NO_THROW(RangeStream({10'000'000, 40, 365, 1, kNow, 0.01}));
    EXPECT_THROW(RangeStream({10, 0, 365, 1, kNow, 0.01}), std::invalid_argument);
}

TEST(RangeSeed, WritesEveryShotThroughTheStoreAsSessionsPuttsAndRepeats) {
    const TempFolder folder("hlx-range-seed");
    const std::string database = "sqlite:" + (folder.path() / "shots.db").string();
    const RangePlan plan{3000, 3, 30, 7, kNow, 0.02};
    const auto counts = shot_seed::SeedRange(database, plan, {}, 500);
    EXPECT_EQ(counts.stored + counts.repeats, counts.shots);
    EXPECT_EQ(counts.stored, plan.shots);
    EXPECT_GT(counts.repeats, 0);
    EXPECT_GT(counts.putts, 0);

    // The store sees the same history: its bays, putts and sessions.
    const auto store = hlx_service::OpenShotStore(database);
    std::int64_t stored = 0, putts = 0;
    const auto bays = store->Bays({});
    ASSERT_EQ(bays.size(), 3u);
    for (const auto& bay : bays) {
        stored += bay.shots + bay.putts;
        putts += bay.putts;
    }
    EXPECT_EQ(stored, counts.stored);
    EXPECT_EQ(putts, counts.putts);
    std::int64_t sessions = 0, repeats = 0;
    for (const auto& bay : bays) {
        hlx_service::SessionQuery query{bay.bay, std::nullopt, 100};
        for (;;) {
            const auto page = store->Sessions(query);
            for (const auto& session : page.sessions) {
                ++sessions;
                repeats += session.repeats;
            }
            if (!page.next_until) {
                break;
            }
            query.until_ms = page.next_until;
        }
    }
    EXPECT_EQ(sessions, counts.sessions);
    EXPECT_EQ(repeats, counts.repeats);
}

}  // namespace
