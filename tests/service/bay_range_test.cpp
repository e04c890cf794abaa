// How a bay's range is split into whole days, whole hours and the shots at
// its very ends, in time order, with nothing left out or read twice.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bay_range.h"
#include "bay_sums_sql.h"

namespace {

using hlx_service::kBayDays;
using hlx_service::kBayHours;
using hlx_service::RangePart;

// Milliseconds per hour and per day. A RangePart counts its first and end in these units when it
// reads sums, and in plain milliseconds when it reads shots.
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDay = 24 * kHour;
// The widest times an int64 holds. Open ends are checked as reaching these.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Shots takes milliseconds and has no sums. Hours and Days take bucket indexes and point at
// kBayHours or kBayDays, which is how a part says where it is read from.
RangePart Shots(std::int64_t from, std::int64_t to) {
    return {nullptr, from, to};
}
RangePart Hours(std::int64_t first, std::int64_t end) {
    return {&kBayHours, first, end};
}
RangePart Days(std::int64_t first, std::int64_t end) {
    return {&kBayDays, first, end};
}

// Renders every part, for example as "hours [489605, 489609) ", so a failed expectation shows the
// whole split. Parts without sums print as shots.
std::string Show(const std::vector<RangePart>& parts) {
    std::string text;
    for (const RangePart& part : parts) {
        text += std::string(part.sums != nullptr ? part.sums->name : "shots") + " [" +
                std::to_string(part.first) + ", " + std::to_string(part.end) + ") ";
    }
    return text;
}

// The parts cover the range exactly: each starts where the one before ends.
void ExpectContiguous(const std::vector<RangePart>& parts, std::int64_t from, std::int64_t to) {
    std::int64_t at = from;
    for (const RangePart& part : parts) {
        // Scales each part back to milliseconds: hours by the sums' width_ms, shots by 1. Hours(h
        // + 5, h + 9) thus spans m + 5 * kHour to m + 9 * kHour.
        const std::int64_t width = part.sums != nullptr ? part.sums->width_ms : 1;
        ASSERT_LT(part.first, part.end) << Show(parts);
        EXPECT_EQ(part.first * width, at) << Show(parts);
        at = part.end * width;
    }
    // The last part must end exactly at the range's end, so a gap or an overlap anywhere shows up
    // here or at the check above.
    EXPECT_EQ(at, to) << Show(parts);
}

TEST(SplitRange, WholeDaysThenWholeHoursThenTheShotsAtTheVeryEnds) {
    const std::int64_t d = 20'400;    // a day in 2025
    const std::int64_t m = d * kDay;  // its midnight
    const std::int64_t h = d * 24;    // its first hour
    struct Case {
        const char* name;
        std::optional<std::int64_t> since, until;
        std::vector<RangePart> want;
    };
    // Take "whole hours, partial ends" as an example. Starting a millisecond before 05:00, that
    // millisecond is read shot by shot. Hours 5 to 9 are read from the sums, and the millisecond
    // after 09:00 is read shot by shot again.
    const Case cases[] = {
        {"inside one hour",
         m + 5 * kHour + 10,
         m + 5 * kHour + 20,
         {Shots(m + 5 * kHour + 10, m + 5 * kHour + 20)}},
        {"across an hour boundary, no whole hour",
         m + 5 * kHour + 10,
         m + 6 * kHour + 20,
         {Shots(m + 5 * kHour + 10, m + 6 * kHour + 20)}},
        {"exactly one hour", m + 5 * kHour, m + 6 * kHour, {Hours(h + 5, h + 6)}},
        {"whole hours, partial ends",
         m + 5 * kHour - 1,
         m + 9 * kHour + 1,
         {Shots(m + 5 * kHour - 1, m + 5 * kHour), Hours(h + 5, h + 9),
          Shots(m + 9 * kHour, m + 9 * kHour + 1)}},
        {"exactly one day", m, m + kDay, {Days(d, d + 1)}},
        {"days, hours and shots at both ends",
         m - 2 * kHour - 7,
         m + 2 * kDay + 3 * kHour + 7,
         {Shots(m - 2 * kHour - 7, m - 2 * kHour), Hours(h - 2, h), Days(d, d + 2),
          Hours(h + 48, h + 51), Shots(m + 2 * kDay + 3 * kHour, m + 2 * kDay + 3 * kHour + 7)}},
        {"on an hour boundary at each end",
         m - 2 * kHour,
         m + kDay + 3 * kHour,
         {Hours(h - 2, h), Days(d, d + 1), Hours(h + 24, h + 27)}},
        {"less than a day across midnight",
         m - 3 * kHour - 1,
         m + 2 * kHour + 1,
         {Shots(m - 3 * kHour - 1, m - 3 * kHour), Hours(h - 3, h + 2),
          Shots(m + 2 * kHour, m + 2 * kHour + 1)}},
        {"a local midnight to the next",
         m + 5 * kHour,
         m + kDay + 5 * kHour,
         {Hours(h + 5, h + 29)}},
        {"an hour ago to now",
         m + 13 * kHour + 600'000,
         m + 14 * kHour + 600'000,
         {Shots(m + 13 * kHour + 600'000, m + 14 * kHour + 600'000)}},
        {"negative times",
         -kDay - kHour - 5,
         -kHour + 5,
         {Shots(-kDay - kHour - 5, -kDay - kHour), Hours(-25, -1), Shots(-kHour, -kHour + 5)}},
        {"across 1970",
         -2 * kHour - 1,
         kDay + 1,
         {Shots(-2 * kHour - 1, -2 * kHour), Hours(-2, 0), Days(0, 1), Shots(kDay, kDay + 1)}},
        {"empty", m, m, {}},
        {"backwards", m + kDay, m, {}},
    };
    for (const Case& c : cases) {
        const auto parts = hlx_service::SplitRange(c.since, c.until);
        EXPECT_EQ(parts, c.want) << c.name << ": " << Show(parts);
        // Empty and backwards ranges must give no parts at all, so only ranges with since before
        // until are checked for cover.
        if (c.since < c.until) {
            ExpectContiguous(parts, *c.since, *c.until);
        }
    }
}

TEST(SplitRange, OpenEndsReachFarWithoutOverflowing) {
    const std::int64_t m = 20'400 * kDay;
    struct Case {
        const char* name;
        std::optional<std::int64_t> since, until;
    };
    const Case cases[] = {
        {"everything", std::nullopt, std::nullopt},
        {"since a local midnight", m + 5 * kHour, std::nullopt},
        {"until an hour after midnight", std::nullopt, m + kHour},
        {"since the first time there is", kMin, kMax},
    };
    for (const Case& c : cases) {
        const auto parts = hlx_service::SplitRange(c.since, c.until);
        // An absent end is checked against kMin or kMax, so the parts must run all the way out to
        // the int64 limits.
        ExpectContiguous(parts, c.since.value_or(kMin), c.until.value_or(kMax));
        ASSERT_FALSE(parts.empty()) << c.name;
        // Whatever lies near today is read from the sums, not shot by shot.
        for (const RangePart& part : parts) {
            if (part.sums == nullptr) {
                // m is 20'400 days in milliseconds. A shot-by-shot part may only end at least that
                // far before 1970, or start at or after a thousand times m, both far from the
                // seeded days.
                EXPECT_TRUE(part.end <= -m || part.first >= 1000 * m)
                    << c.name << ": " << Show(parts);
            }
        }
    }
    // Since a local midnight: that day's hours, then whole days onwards; an
    // hour ago: the rest of its hour shot by shot, then hours.
    const auto since = hlx_service::SplitRange(m + 5 * kHour, std::nullopt);
    ASSERT_GE(since.size(), 2u);
    // From 05:00 on day 20'400, the rest of that day is read as hours 489'605 to 489'624. Whole
    // days then follow from day 20'401.
    EXPECT_EQ(since[0], Hours(20'400 * 24 + 5, 20'401 * 24));
    EXPECT_EQ(since[1].sums, &kBayDays);
    EXPECT_EQ(since[1].first, 20'401);
    const auto hour_ago = hlx_service::SplitRange(m + 13 * kHour + 600'000, std::nullopt);
    ASSERT_GE(hour_ago.size(), 3u);
    // From ten minutes past 13:00, the shots are read up to 14:00. Hours 14 to 23 of that day
    // follow.
    EXPECT_EQ(hour_ago[0], Shots(m + 13 * kHour + 600'000, m + 14 * kHour));
    EXPECT_EQ(hour_ago[1], Hours(20'400 * 24 + 14, 20'401 * 24));
}

}  // namespace
