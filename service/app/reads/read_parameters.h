// The query parameters of the read API, checked: a name the route does not
// take, a number that is not one, a limit out of range, an unknown kind or
// time are refused with the reason, so that a typo never passes for an
// unfiltered answer.
#ifndef HLX_SERVICE_READ_PARAMETERS_H
#define HLX_SERVICE_READ_PARAMETERS_H

#include <map>
#include <string>

#include "shot_store.h"

namespace hlx_service {

inline constexpr int kDefaultLimit = 100;
inline constexpr int kMaxLimit = 1000;

struct ParsedShotQuery {
    ShotQuery query;
    std::string error;  // empty when every parameter was taken
};

// bay, device, kind (shot|putt), since and until (RFC 3339 or integer
// milliseconds since 1970, UTC), before (a shot id), limit (1 to 1000),
// repeats (0 or 1).
ParsedShotQuery ParseShotQuery(const std::map<std::string, std::string>& parameters);

struct ParsedBayQuery {
    BayQuery query;
    std::string error;
};

// bay, since and until, as for shots.
ParsedBayQuery ParseBayQuery(const std::map<std::string, std::string>& parameters);

inline constexpr int kDefaultSessions = 20;

struct ParsedSessionQuery {
    SessionQuery query;
    std::string error;
};

// bay (required), until as for shots, limit (1 to 1000, 20 when not given).
ParsedSessionQuery ParseSessionQuery(const std::map<std::string, std::string>& parameters);

struct ParsedLimit {
    int limit = kDefaultLimit;
    std::string error;
};

// limit only (1 to 1000).
ParsedLimit ParseLimitOnly(const std::map<std::string, std::string>& parameters);

}  // namespace hlx_service

#endif
