// The writer's figures for the metrics, kept alike by every backend: shots
// stored and repeated, commits, failures and how long commits took.
#ifndef HLX_SERVICE_COMMIT_STATS_H
#define HLX_SERVICE_COMMIT_STATS_H

#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "shot_store.h"

namespace hlx_service {

class CommitStats {
  public:
    // One transaction's shots and whether it committed. A batch of refusals
    // alone is neither a commit of shots nor a failure anyone is answered
    // about, so an empty `results` counts nowhere.
    void Record(const std::vector<InsertResult>& results, bool committed, double seconds);
    StoreStats Get() const;

  private:
    mutable std::mutex mutex_;
    StoreStats stats_;
};

// Moves up to `count` items from the front of the queue.
template <class T>
std::vector<T> TakeUpTo(std::deque<T>& queue, std::size_t count) {
    std::vector<T> taken;
    while (!queue.empty() && taken.size() < count) {
        taken.push_back(std::move(queue.front()));
        queue.pop_front();
    }
    return taken;
}

}  // namespace hlx_service

#endif
