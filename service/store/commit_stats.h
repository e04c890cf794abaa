// The writer's figures for the metrics, kept alike by every backend: shots
// stored and repeated, commits, failures and how long commits took.
#ifndef HLX_SERVICE_COMMIT_STATS_H
#define HLX_SERVICE_COMMIT_STATS_H

#include <mutex>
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

}  // namespace hlx_service

#endif
