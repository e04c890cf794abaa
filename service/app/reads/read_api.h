// The answers of the read API, each from the store and the request's query.
// A malformed parameter is a 400 with the reason; a store that cannot be
// read is a 503 with Retry-After.
#ifndef HLX_SERVICE_READ_API_H
#define HLX_SERVICE_READ_API_H

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ball_flight.h"

#include "front_counters.h"
#include "http_exchange.h"
#include "metrics_text.h"
#include "shot_store.h"

namespace hlx_service {

using Parameters = std::map<std::string, std::string>;

HttpAnswer ShotsAnswer(ShotStore& store, const Parameters& parameters);
HttpAnswer ShotsCsvAnswer(ShotStore& store, const Parameters& parameters);
// The path of the shot whose id is `id_text`, drawn from its stored launch
// under `conditions`; 404 for a malformed or unknown id or a shot without
// flight.
HttpAnswer TrajectoryAnswer(ShotStore& store, std::string_view id_text,
                            const FlightConditions& conditions);
// Every bay of the bays file (`file_order`) first, in its order, then the
// others in natural order.
HttpAnswer BaysAnswer(ShotStore& store, const Parameters& parameters,
                      const std::vector<std::string>& file_order);
HttpAnswer SessionsAnswer(ShotStore& store, const Parameters& parameters);
HttpAnswer RejectionsAnswer(ShotStore& store, const Parameters& parameters);
// /api/rejections/{id}: one refusal with its whole body; 404 for an id that
// names none.
HttpAnswer RejectionAnswer(ShotStore& store, const std::string& id_text);
HttpAnswer HealthAnswer(ShotStore& store);
HttpAnswer MetricsAnswer(const ShotStore& store, const FrontCounters& counters,
                         const ReadFigures& reads);

HttpAnswer PlainAnswer(int status, std::string text);  // text and a line feed

}  // namespace hlx_service

#endif
