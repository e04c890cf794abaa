// A store seeded with shots that make the per-day and per-hour sums work:
// three bays (one unmapped) over four UTC days, shots a millisecond either
// side of midnight and of hour boundaries, putts, repeats, absent values,
// a value whose spread is tiny against its size, and values beyond what the
// figures count (up to the largest double) among ordinary ones; and the check that a
// store's bay figures over a table of ranges (and over each day and each
// hour of the seed) equal those computed from its shots one by one.
#ifndef HLX_TESTS_SERVICE_BAY_DAYS_FIXTURE_H
#define HLX_TESTS_SERVICE_BAY_DAYS_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bay_figures.h"
#include "service/flight_fixture.h"
#include "shot_flight.h"
#include "shot_store.h"
#include "store_fixtures.h"

namespace bay_days_fixture {

inline constexpr std::int64_t kHour = 3'600'000;
inline constexpr std::int64_t kDay = 24 * kHour;
inline constexpr std::int64_t kDay0 = 20'400 * kDay;  // a midnight (UTC) in 2025

// Efficiency values the figures leave out, as a post may carry them: each
// squared, or less another, overflows a double.
inline const std::string kBeyondFigures[] = {std::to_string(1e200),
                                             std::to_string(-1e300),
                                             std::to_string(1e308),
                                             std::to_string(std::numeric_limits<double>::max()),
                                             "-inf",
                                             "nan"};

struct SeedShot {
    hlx_service::ShotRecord record;
    bool repeat;  // posted again within the repeat window
    bool beyond;  // its Efficiency is one of kBeyondFigures
};

// Shot i of the seed: bay, time, values; every seventh is posted twice (the
// second a repeat), every fifth is a putt, every fourth has no club speed.
inline std::vector<SeedShot> SeedShots(const hlx_service::FlightConditions& conditions,
                                       int count = 120, std::int64_t first_ms = kDay0) {
    // The third is never mapped: its label is its serial, quotes, a backslash
    // and array punctuation in it.
    const char* const serials[] = {"LM2-1", "LM2-2", "U-9 \"{a,b}\" \\"};
    std::vector<SeedShot> shots;
    for (int i = 0; i < count; ++i) {
        const int bay = i % 3;
        // Spread over four days, some a millisecond from midnight or from
        // an hour boundary.
        const std::int64_t at = first_ms + (i % 4) * kDay +
                                (i % 6 == 0   ? -1
                                 : i % 6 == 1 ? 0
                                 : i % 6 == 2 ? (i % 24) * kHour - 1
                                 : i % 6 == 3 ? (i % 24) * kHour
                                              : (i * 7'919'000LL) % kDay);
        const bool putt = i % 5 == 0;
        store_fixtures::Members values = {
            {"BallSpeed_MS", std::to_string(putt ? 1.5 + i * 0.01 : 40.0 + (i * 37) % 31)},
            {"Elevation_DEG", std::to_string(8.0 + i % 9)},
            {"BackSpin_RPM", std::to_string(2500 + (i * 113) % 4000)},
            // Large and nearly constant: a plain sum of squares would lose it.
            {"SideSpin_RPM", std::to_string(1'000'000.0 + (i % 7) * 0.01)}};
        if (i % 4 != 0) {
            values.push_back({"ClubSpeed_MS", std::to_string(30.0 + i % 11)});
        }
        // Every day and bay gets some beside its ordinary values.
        const bool beyond = i % 5 == 3;
        values.push_back({"Efficiency", beyond ? kBeyondFigures[(i / 5) % std::size(kBeyondFigures)]
                                               : std::to_string(1.2 + (i % 10) * 0.01)});
        if (putt) {
            values.push_back({"FlightTotalDistance_M", std::to_string(2.0 + i % 7)});
        }
        auto record = store_fixtures::MakeShot(
            serials[bay], at, values, putt,
            bay == 2 ? std::nullopt : std::optional<std::string>("Bay " + std::to_string(bay + 1)));
        record.body += std::to_string(i);  // each its own body
        hlx_service::AddFlight(record, conditions);
        shots.push_back({record, false, beyond});
        if (i % 7 == 0) {
            shots.push_back({record, true, beyond});
        }
    }
    return shots;
}

inline void Seed(hlx_service::ShotStore& store, const hlx_service::FlightConditions& conditions,
                 int count = 120, std::int64_t first_ms = kDay0) {
    for (const SeedShot& shot : SeedShots(conditions, count, first_ms)) {
        ASSERT_EQ(store_fixtures::InsertAndWait(store, shot.record).outcome,
                  shot.repeat ? hlx_service::InsertOutcome::kRepeat
                              : hlx_service::InsertOutcome::kStored);
    }
}

// The values beyond the figures are kept with their shots all the same.
inline void ExpectBeyondFiguresKept(hlx_service::ShotStore& store) {
    std::vector<double> kept;
    for (const hlx_service::StoredShot& shot : flight_fixture::AllShots(store)) {
        const auto value = hlx_service::BayFigureValue(shot, "Efficiency");
        if (value && !hlx_service::IsFigureValue(*value) && std::isfinite(*value)) {
            kept.push_back(*value);
        }
    }
    for (const double value : {1e200, -1e300, 1e308, std::numeric_limits<double>::max()}) {
        EXPECT_NE(std::find(kept.begin(), kept.end(), value), kept.end()) << value;
    }
}

// The figures of one bay over [since, until) computed from its shots.
inline hlx_service::BaySummary Computed(const std::vector<hlx_service::StoredShot>& shots,
                                        const std::string& label,
                                        const hlx_service::BayQuery& range) {
    hlx_service::BayFigures figures;
    for (const hlx_service::StoredShot& shot : shots) {
        const std::string shot_label = shot.bay ? *shot.bay : shot.device_serial;
        if (shot_label != label || shot.repeat_of ||
            (range.since_ms && shot.received_ms < *range.since_ms) ||
            (range.until_ms && shot.received_ms >= *range.until_ms)) {
            continue;
        }
        std::vector<std::optional<double>> values;
        for (const auto key : hlx_service::BayFigureKeys()) {
            values.push_back(hlx_service::BayFigureValue(shot, key));
        }
        figures.Add(shot.putt, shot.received_ms, values);
    }
    hlx_service::BaySummary bay;
    figures.Into(bay);
    return bay;
}

inline void ExpectMeasures(const std::vector<hlx_service::MeasureSummary>& got,
                           const std::vector<hlx_service::MeasureSummary>& want,
                           const std::string& where) {
    ASSERT_EQ(got.size(), want.size()) << where;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::string what = where + " " + want[i].key;
        EXPECT_EQ(got[i].count, want[i].count) << what;
        EXPECT_NEAR(got[i].mean, want[i].mean, 1e-12 * (1 + std::abs(want[i].mean))) << what;
        // Relative to the spread itself, not to the values' size (but for
        // the values' own rounding).
        EXPECT_NEAR(got[i].stddev, want[i].stddev,
                    1e-7 * want[i].stddev + 1e-15 * (1 + std::abs(want[i].mean)))
            << what;
    }
}

// Every bay's figures over each range, as the store answers them and as
// computed from its shots.
inline void ExpectBaysAsComputed(hlx_service::ShotStore& store, std::int64_t day0 = kDay0) {
    const std::vector<hlx_service::StoredShot> shots = flight_fixture::AllShots(store);
    struct Range {
        std::string name;
        std::optional<std::int64_t> since, until;
    };
    std::vector<Range> ranges = {
        {"everything", std::nullopt, std::nullopt},
        {"since a midnight", day0 + kDay, std::nullopt},
        {"until a midnight", std::nullopt, day0 + 2 * kDay},
        {"whole days", day0, day0 + 3 * kDay},
        {"partial ends around whole days", day0 + kDay / 3, day0 + 3 * kDay + kDay / 2},
        {"a millisecond either side of midnights", day0 - 1, day0 + 2 * kDay + 1},
        {"within one day", day0 + kDay + 1000, day0 + kDay + kDay / 2},
        {"across one midnight, no whole day", day0 + kDay / 2, day0 + kDay + kDay / 2},
        {"since a local midnight", day0 + kDay + 5 * kHour, std::nullopt},
        {"until an hour boundary", std::nullopt, day0 + 2 * kDay + 13 * kHour},
        {"whole hours within a day, partial ends", day0 + kDay + 2 * kHour + 1234,
         day0 + kDay + 20 * kHour - 4321},
        {"a millisecond either side of hour boundaries", day0 + 3 * kHour - 1,
         day0 + 2 * kDay + 7 * kHour + 1},
        {"within one hour", day0 + kDay + 3 * kHour + 1, day0 + kDay + 4 * kHour - 1},
        {"across one hour boundary, no whole hour", day0 + kDay + 3 * kHour + kHour / 2,
         day0 + kDay + 4 * kHour + kHour / 2},
        {"less than a day across midnight", day0 + kDay - 3 * kHour - 17,
         day0 + kDay + 2 * kHour + 17},
        {"empty", 0, 1},
        {"backwards", day0 + 2 * kDay, day0},
    };
    // Each day and each hour alone: every row of the sums is read whole.
    for (std::int64_t at = day0 - kDay; at < day0 + 5 * kDay; at += kHour) {
        ranges.push_back({"the hour from " + std::to_string(at), at, at + kHour});
        if ((at - day0) % kDay == 0) {
            ranges.push_back({"the day from " + std::to_string(at), at, at + kDay});
        }
    }
    for (const Range& range : ranges) {
        hlx_service::BayQuery query;
        query.since_ms = range.since;
        query.until_ms = range.until;
        const auto bays = store.Bays(query);
        ASSERT_EQ(bays.size(), 3u) << range.name;
        for (const hlx_service::BaySummary& bay : bays) {
            const std::string where = range.name + ", " + bay.bay;
            const hlx_service::BaySummary want = Computed(shots, bay.bay, query);
            EXPECT_EQ(bay.shots, want.shots) << where;
            EXPECT_EQ(bay.putts, want.putts) << where;
            if (want.shots + want.putts > 0) {
                EXPECT_EQ(bay.first_ms, want.first_ms) << where;
                EXPECT_EQ(bay.last_ms, want.last_ms) << where;
            }
            for (const auto& measure : want.shot_measures) {
                EXPECT_LE(std::abs(measure.mean), hlx_service::kFigureValueLimit) << where;
                EXPECT_TRUE(std::isfinite(measure.stddev)) << where;
            }
            ExpectMeasures(bay.shot_measures, want.shot_measures, where + " shots");
            ExpectMeasures(bay.putt_measures, want.putt_measures, where + " putts");
        }
    }
}

// The versions before the sums were complete, and which sums (by bucket)
// bringing each forward fills from its shots.
struct EarlierVersion {
    int version;
    std::vector<std::string> filled;
};
// Every earlier version has its sums filled again, since they counted
// values whose squares overflow.
inline const EarlierVersion kEarlierVersions[] = {{3, {"day", "hour"}}, {4, {"day", "hour"}}};

// The lines a store logged say it filled `filled`, in order, each from the
// seed's 120 shots that are not repeats.
inline void ExpectFilledLines(const std::vector<std::string>& lines,
                              const std::vector<std::string>& filled) {
    std::vector<std::string> summed;
    for (const std::string& line : lines) {
        if (line.rfind("bays: summed", 0) == 0) {
            summed.push_back(line);
        }
    }
    ASSERT_EQ(summed.size(), filled.size());
    for (std::size_t i = 0; i < filled.size(); ++i) {
        EXPECT_EQ(
            summed[i].rfind("bays: summed 120 stored shots by bay and " + filled[i] + " in ", 0),
            0u)
            << summed[i];
    }
}

// The last line of filling the sums again says it took every row of the
// seed, repeats too.
inline void ExpectRefilledLine(const std::vector<std::string>& lines) {
    const std::string rows = std::to_string(SeedShots({}).size());
    const std::string want =
        "bays: summing the stored shots again by bay, day and hour: " + rows + " of " + rows;
    std::string last;
    for (const std::string& line : lines) {
        if (line.rfind("bays: summing the stored shots again", 0) == 0) {
            last = line;
        }
    }
    EXPECT_EQ(last, want);
}

}  // namespace bay_days_fixture

#endif
