// A day at a driving range, as the documentation's pictures of the page show
// it: named bays from a bays file, players hitting sessions of wedges, irons
// and drivers (some rolling putts on the mat), bays idle, one silent since
// yesterday, one new, a spare device not in the bays file yet, and two
// messages the service refuses. The same for the same time, so that the
// pictures change only where the page does.
#ifndef HLX_TESTS_SERVICE_RANGE_DAY_H
#define HLX_TESTS_SERVICE_RANGE_DAY_H

#include <cstdint>
#include <string>
#include <vector>

#include "service/shot_seed.h"

namespace shot_seed {

struct RangeDay {
    std::string bays_file;             // "serial,label" lines, in the range's order
    std::vector<std::string> tiles;    // what the overview lists: the labels, then unmapped serials
    std::vector<SeedShot> shots;       // oldest first
    std::string featured_bay;          // the bay whose latest session is pictured
    int featured_shots = 0;            // full shots of that session
    int featured_putts = 0;            // and its putts
    std::vector<std::string> refused;  // bodies the service answers 400
};

// The day up to now_ms (UTC, milliseconds since 1970), with now taken to be
// mid-afternoon: the first sessions start six hours before it, and the
// silent bay's last one ended twenty hours before.
RangeDay MakeRangeDay(std::int64_t now_ms);

}  // namespace shot_seed

#endif
