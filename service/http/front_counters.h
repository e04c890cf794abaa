// What the front counts for the service's metrics: answers by status and
// the connections open now. Updated on the front's threads, read by anyone.
#ifndef HLX_SERVICE_FRONT_COUNTERS_H
#define HLX_SERVICE_FRONT_COUNTERS_H

#include <array>
#include <atomic>
#include <cstdint>

namespace hlx_service {

struct FrontCounters {
    static constexpr int kStatuses = 600;  // index: the status, 100 to 599

    std::array<std::atomic<std::uint64_t>, kStatuses> answers{};
    std::atomic<std::uint64_t> dropped{0};  // posts answered by closing (--drop)
    std::atomic<std::int64_t> open_connections{0};
    std::atomic<std::uint64_t> refused_connections{0};  // over the connection cap

    void CountAnswer(int status) {
        if (status >= 100 && status < kStatuses) {
            answers[static_cast<std::size_t>(status)].fetch_add(1, std::memory_order_relaxed);
        }
    }
};

}  // namespace hlx_service

#endif
