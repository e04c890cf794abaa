// What a deletion of old shots must leave: every shot received at or after
// the cutoff, but the repeats of shots received before it, and nothing else.
#ifndef HLX_TESTS_SERVICE_KEEP_DAYS_FIXTURE_H
#define HLX_TESTS_SERVICE_KEEP_DAYS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "shot_store.h"

namespace keep_days_fixture {

// The ids of `before` that should be left after deleting what came before
// `cutoff_ms`.
inline std::vector<std::int64_t> IdsLeft(const std::vector<hlx_service::StoredShot>& before,
                                         std::int64_t cutoff_ms) {
    std::set<std::int64_t> gone;
    std::vector<std::int64_t> left;
    for (const hlx_service::StoredShot& shot : before) {
        if (shot.received_ms < cutoff_ms || (shot.repeat_of && gone.count(*shot.repeat_of) != 0)) {
            gone.insert(shot.id);
        } else {
            left.push_back(shot.id);
        }
    }
    return left;
}

inline std::vector<std::int64_t> Ids(const std::vector<hlx_service::StoredShot>& shots) {
    std::vector<std::int64_t> ids;
    for (const hlx_service::StoredShot& shot : shots) {
        ids.push_back(shot.id);
    }
    return ids;
}

}  // namespace keep_days_fixture

#endif
