#include "bay_range.h"

#include <algorithm>
#include <limits>

#include "bay_days_sql.h"

namespace hlx_service {

namespace {

// Whole days are looked for only within about three million years of 1970,
// so that a day's first millisecond never overflows.
constexpr std::int64_t kDayReachMs = 100'000'000'000'000'000;

}  // namespace

DaySplit SplitIntoDays(std::optional<std::int64_t> since_ms, std::optional<std::int64_t> until_ms) {
    DaySplit split{};
    split.from_ms = since_ms.value_or(std::numeric_limits<std::int64_t>::min());
    split.to_ms = until_ms.value_or(std::numeric_limits<std::int64_t>::max());
    const std::int64_t from = std::clamp(split.from_ms, -kDayReachMs, kDayReachMs);
    const std::int64_t to = std::clamp(split.to_ms, -kDayReachMs, kDayReachMs);
    split.first_day = DayOf(from) + (DayOf(from) * kDayMs == from ? 0 : 1);
    split.end_day = DayOf(to);
    split.days_from_ms = split.first_day * kDayMs;
    split.days_to_ms = split.end_day * kDayMs;
    return split;
}

void ReadBayRange(const BayQuery& query, const BayRangeReads& reads, BaySummary& bay) {
    const DaySplit split = SplitIntoDays(query.since_ms, query.until_ms);
    BayFigures figures;
    if (split.first_day < split.end_day) {
        reads.rows(split.from_ms, split.days_from_ms, figures);
        reads.days(split.first_day, split.end_day, figures);
        reads.rows(split.days_to_ms, split.to_ms, figures);
    } else if (split.from_ms < split.to_ms) {
        reads.rows(split.from_ms, split.to_ms, figures);
    }
    if (!figures.Empty()) {
        const auto first = reads.edge(split.from_ms, split.to_ms, false);
        const auto last = reads.edge(split.from_ms, split.to_ms, true);
        if (first && last) {
            figures.SetSpan(*first, *last);
        }
    }
    figures.Into(bay);
}

}  // namespace hlx_service
