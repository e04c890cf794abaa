// The rows a store's deletions of old shots removed, for its metrics.
#ifndef HLX_SERVICE_REMOVAL_COUNT_H
#define HLX_SERVICE_REMOVAL_COUNT_H

#include <atomic>
#include <cstdint>

#include "shot_store.h"

namespace hlx_service {

class RemovalCount {
  public:
    // Counts one deletion's rows; returns them.
    std::int64_t Add(std::int64_t rows) {
        rows_ += static_cast<std::uint64_t>(rows);
        return rows;
    }
    // The rows removed so far; raised only once their deletion committed.
    std::uint64_t Rows() const { return rows_.load(std::memory_order_acquire); }
    // The writer's figures with the rows removed so far.
    StoreStats With(StoreStats stats) const {
        stats.shots_removed = rows_;
        return stats;
    }

  private:
    std::atomic<std::uint64_t> rows_{0};
};

}  // namespace hlx_service

#endif
