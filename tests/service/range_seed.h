// A big store's worth of history, made as it is written: a range's bays
// playing sessions over a span of days, with putting sessions and the
// re-posts a bay sends when an answer was lost, written oldest first
// through the store interface. Memory stays the same whatever the count.
#ifndef HLX_TESTS_SERVICE_RANGE_SEED_H
#define HLX_TESTS_SERVICE_RANGE_SEED_H

#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "service/shot_seed.h"
#include "shot_store.h"

namespace shot_seed {

struct RangePlan {
    std::int64_t shots = 0;
    int bays = 40;
    int days = 365;
    std::uint32_t seed = 1;
    std::int64_t now_ms = 0;     // the history ends about here
    double repeat_share = 0.01;  // shots posted a second time within the repeat window
};

// The plan's shots, oldest first, the same for the same plan. Bays are
// "Bay 01", ... with serials "LM2-000001", ...; each plays sessions of 20
// to 80 shots a few seconds to a minute apart, with one club, or putts
// (about one session in ten), with gaps of over 30 minutes spread so that
// its shots fill the days before now_ms.
class RangeStream {
  public:
    // Throws std::invalid_argument for a plan whose shots cannot fit its days.
    explicit RangeStream(const RangePlan& plan);
    ~RangeStream();
    RangeStream(const RangeStream&) = delete;
    RangeStream& operator=(const RangeStream&) = delete;

    // The next shot; false after the last. `repeat` says whether it is a
    // re-post of the shot before it from its bay.
    bool Next(SeedShot& shot, bool& repeat);
    std::int64_t sessions() const { return sessions_; }

  private:
    struct Bay;
    struct Later {
        bool operator()(const Bay* a, const Bay* b) const;
    };

    std::vector<std::unique_ptr<Bay>> bays_;
    std::priority_queue<Bay*, std::vector<Bay*>, Later> order_;  // the earliest next shot on top
    std::int64_t sessions_ = 0;
};

struct SeedCounts {
    std::int64_t shots = 0, stored = 0, repeats = 0, putts = 0, sessions = 0;
    double seconds = 0;
};

// Writes the plan's shots into the store the --database text names, at most
// `in_flight` awaiting their answer, and calls `progress` every million.
// Throws std::runtime_error when a shot is answered neither stored nor as a
// repeat, or the store cannot be opened.
SeedCounts SeedRange(const std::string& database, const RangePlan& plan,
                     const std::function<void(const SeedCounts&)>& progress = {},
                     std::size_t in_flight = 4096);

}  // namespace shot_seed

#endif
