// The read API's JSON answers. Texts that are not UTF-8 (a refused body may
// hold anything) become U+FFFD, so that every answer is valid JSON.
#ifndef HLX_SERVICE_API_JSON_H
#define HLX_SERVICE_API_JSON_H

#include <cstddef>
#include <string>
#include <vector>

#include "ball_flight.h"
#include "shot_store.h"

namespace hlx_service {

// {"shots":[…],"next":ID or null}; a value that is not finite is null, and
// so is the flight of a shot without one.
std::string ShotPageJson(const ShotPage& page);

// {"id":N,"flight":{…},"points":[{"timeS","distanceM","heightM","offlineM"},…]}:
// the shot's flight from launch to rest.
std::string TrajectoryJson(std::int64_t id, const BallFlight& flight);

// {"bays":[…]}: per bay its counts, first and last time and the mean and
// standard deviation of each measure over the range asked for (times null
// when it holds none), and the time of its latest shot ever.
std::string BaysJson(const std::vector<BaySummary>& bays);

// {"sessions":[…],"next":TIME or null}, newest first; `next` is the `until`
// of the next page.
std::string SessionsJson(const SessionPage& page);

// How long an answer of /api/rejections may grow, whatever its limit.
inline constexpr std::size_t kRejectionsAnswerBytes = 1 << 20;

// {"rejections":[…]}, newest first, given piece by piece so that the answer
// takes little memory: at most kRejectionsAnswerBytes in all, the refusals
// that would not fit left out. Each has `bodyBytes`, the whole body's length.
class RejectionsJsonPieces {
  public:
    explicit RejectionsJsonPieces(std::vector<Rejection> rejections)
        : rejections_(std::move(rejections)) {}

    // The next piece; empty once the answer is whole.
    std::string Next();

  private:
    std::vector<Rejection> rejections_;
    std::size_t next_ = 0;
    std::size_t given_ = 0;  // bytes
    bool opened_ = false;
    bool closed_ = false;
};

// One refusal, {"rejection":{…}}, with its whole body.
std::string RejectionJson(const Rejection& rejection);

}  // namespace hlx_service

#endif
