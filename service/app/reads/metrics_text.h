// The service's figures in the Prometheus text format 0.0.4.
#ifndef HLX_SERVICE_METRICS_TEXT_H
#define HLX_SERVICE_METRICS_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "front_counters.h"
#include "shot_store.h"

namespace hlx_service {

inline constexpr char kMetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";

// The read pool's figures.
struct ReadFigures {
    std::uint64_t refused = 0;  // reads answered 503 because the queue was full
    std::size_t queued = 0;     // reads waiting for a thread now
};

std::string MetricsText(const FrontCounters& front, const StoreStats& store,
                        const ReadFigures& reads);

}  // namespace hlx_service

#endif
