// A bay's figures over a range of receive times, read the cheap way: the
// whole UTC days from the per-day sums, only the partial days at the ends
// from the shots, and the range's first and last shot by two index seeks.
// Engine-neutral: each backend says how it reads each part.
#ifndef HLX_SERVICE_BAY_RANGE_H
#define HLX_SERVICE_BAY_RANGE_H

#include <cstdint>
#include <functional>
#include <optional>

#include "bay_figures.h"
#include "shot_store.h"

namespace hlx_service {

struct BayRangeReads {
    // Adds every shot of [from_ms, to_ms) that is not a repeat.
    std::function<void(std::int64_t from_ms, std::int64_t to_ms, BayFigures& figures)> rows;
    // Adds the sums of the days [first_day, end_day).
    std::function<void(std::int64_t first_day, std::int64_t end_day, BayFigures& figures)> days;
    // The time of the oldest (or newest) shot of [from_ms, to_ms) that is
    // not a repeat.
    std::function<std::optional<std::int64_t>(std::int64_t from_ms, std::int64_t to_ms,
                                              bool newest)>
        edge;
};

// The whole days a range covers, and the partial ends around them.
struct DaySplit {
    std::int64_t from_ms, to_ms;            // the range, [from, to)
    std::int64_t first_day, end_day;        // whole days [first, end); none when first >= end
    std::int64_t days_from_ms, days_to_ms;  // where they start and end
};
DaySplit SplitIntoDays(std::optional<std::int64_t> since_ms, std::optional<std::int64_t> until_ms);

// Sets the counts, times and measures of `bay` over the query's range.
void ReadBayRange(const BayQuery& query, const BayRangeReads& reads, BaySummary& bay);

}  // namespace hlx_service

#endif
