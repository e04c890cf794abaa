// The service's figures in the Prometheus text format 0.0.4.
#ifndef HLX_SERVICE_METRICS_TEXT_H
#define HLX_SERVICE_METRICS_TEXT_H

#include <string>

#include "front_counters.h"
#include "shot_store.h"

namespace hlx_service {

inline constexpr char kMetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";

std::string MetricsText(const FrontCounters& front, const StoreStats& store);

}  // namespace hlx_service

#endif
