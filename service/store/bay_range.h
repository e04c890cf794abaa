// A bay's figures over a range of receive times, read the cheap way: the
// whole UTC days from the per-day sums, the whole hours at the ends from the
// per-hour sums, only the partial hours at the very ends from the shots, and
// the range's first and last shot by two index seeks. Engine-neutral:
// ReadBayRange reads one bay, a backend saying how it reads each part
// (SQLite); a backend that reads every bay at once (PostgreSQL) takes the
// parts from SplitRange.
#ifndef HLX_SERVICE_BAY_RANGE_H
#define HLX_SERVICE_BAY_RANGE_H

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "bay_figures.h"
#include "bay_sums_sql.h"
#include "shot_store.h"

namespace hlx_service {

struct BayRangeReads {
    // Adds every shot of [from_ms, to_ms) that is not a repeat.
    std::function<void(std::int64_t from_ms, std::int64_t to_ms, BayFigures& figures)> rows;
    // Adds the sums of the buckets [first, end) of `table`.
    std::function<void(const BaySumsTable& table, std::int64_t first, std::int64_t end,
                       BayFigures& figures)>
        sums;
    // The time of the oldest (or newest) shot of [from_ms, to_ms) that is
    // not a repeat.
    std::function<std::optional<std::int64_t>(std::int64_t from_ms, std::int64_t to_ms,
                                              bool newest)>
        edge;
};

// One part of a range: the buckets [first, end) of a table of sums, or,
// without one, the shots of [first, end) milliseconds.
struct RangePart {
    const BaySumsTable* sums;
    std::int64_t first, end;
};
bool operator==(const RangePart& a, const RangePart& b);

// [since, until) (open where absent) as parts in time order: the whole days,
// the whole hours around them, the partial hours at the ends. Empty parts
// are left out; a backwards range has none.
std::vector<RangePart> SplitRange(std::optional<std::int64_t> since_ms,
                                  std::optional<std::int64_t> until_ms);

// Sets the counts, times and measures of `bay` over the query's range.
void ReadBayRange(const BayQuery& query, const BayRangeReads& reads, BaySummary& bay);

}  // namespace hlx_service

#endif
