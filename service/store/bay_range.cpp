#include "bay_range.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

namespace hlx_service {

namespace {

// Whole buckets are looked for only within about three million years of
// 1970, so that a bucket's first millisecond never overflows.
constexpr std::int64_t kBucketReachMs = 100'000'000'000'000'000;

// The tables of sums from the widest buckets to the narrowest; each width is
// a whole number of the next, so the ends left by one are covered by the
// next.
constexpr std::array<const BaySumsTable*, 2> kWidestFirst = {&kBayDays, &kBayHours};

// Appends [from, to) as parts: the whole buckets of the table `level`, and
// around them what the narrower tables (and at last the shots) cover.
void Split(std::int64_t from, std::int64_t to, std::size_t level, std::vector<RangePart>& parts) {
    if (from >= to) {
        return;
    }
    if (level == kWidestFirst.size()) {
        parts.push_back({nullptr, from, to});
        return;
    }
    const BaySumsTable& table = *kWidestFirst[level];
    const std::int64_t near_from = std::clamp(from, -kBucketReachMs, kBucketReachMs);
    const std::int64_t near_to = std::clamp(to, -kBucketReachMs, kBucketReachMs);
    const std::int64_t first = BucketOf(near_from - 1, table.width_ms) + 1;  // rounded up
    const std::int64_t end = BucketOf(near_to, table.width_ms);
    if (first >= end) {
        Split(from, to, level + 1, parts);
        return;
    }
    Split(from, first * table.width_ms, level + 1, parts);
    parts.push_back({&table, first, end});
    Split(end * table.width_ms, to, level + 1, parts);
}

}  // namespace

bool operator==(const RangePart& a, const RangePart& b) {
    return a.sums == b.sums && a.first == b.first && a.end == b.end;
}

std::vector<RangePart> SplitRange(std::optional<std::int64_t> since_ms,
                                  std::optional<std::int64_t> until_ms) {
    std::vector<RangePart> parts;
    Split(since_ms.value_or(std::numeric_limits<std::int64_t>::min()),
          until_ms.value_or(std::numeric_limits<std::int64_t>::max()), 0, parts);
    return parts;
}

void ReadBayRange(const BayQuery& query, const BayRangeReads& reads, BaySummary& bay) {
    BayFigures figures;
    for (const RangePart& part : SplitRange(query.since_ms, query.until_ms)) {
        if (part.sums != nullptr) {
            reads.sums(*part.sums, part.first, part.end, figures);
        } else {
            reads.rows(part.first, part.end, figures);
        }
    }
    if (!figures.Empty()) {
        const std::int64_t from = query.since_ms.value_or(std::numeric_limits<std::int64_t>::min());
        const std::int64_t to = query.until_ms.value_or(std::numeric_limits<std::int64_t>::max());
        const auto first = reads.edge(from, to, false);
        const auto last = reads.edge(from, to, true);
        if (first && last) {
            figures.SetSpan(*first, *last);
        }
    }
    figures.Into(bay);
}

}  // namespace hlx_service
