#include "commit_stats.h"

namespace hlx_service {

namespace {

std::size_t LatencyBucket(double seconds) {
    const auto& bounds = StoreStats::kLatencyBounds;
    std::size_t bucket = 0;
    while (bucket < bounds.size() && seconds > bounds[bucket]) {
        ++bucket;
    }
    return bucket;
}

}  // namespace

void CommitStats::Record(const std::vector<InsertResult>& results, bool committed, double seconds) {
    if (results.empty()) {
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!committed) {
        ++stats_.failed_commits;
        return;
    }
    ++stats_.commits;
    stats_.batched_shots += results.size();
    stats_.commit_seconds += seconds;
    ++stats_.commit_latency[LatencyBucket(seconds)];
    for (const InsertResult& result : results) {
        ++(result.outcome == InsertOutcome::kRepeat ? stats_.repeats : stats_.shots_stored);
    }
}

StoreStats CommitStats::Get() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

}  // namespace hlx_service
