// Helpers shared by the suites that drive the shot exports.
#ifndef HLX_TESTS_SHOT_SHOT_STATE_FIXTURE_H
#define HLX_TESTS_SHOT_SHOT_STATE_FIXTURE_H

#include <gtest/gtest.h>

#include <mutex>

#include "shot/upload_state.h"
#include "support/config_folder.h"

namespace hlx_test {

// Puts the process-wide upload state back to the state it has at load.
inline void ResetSharedState() {
    HLX::UploadState& state = HLX::SharedUploadState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.PendingShot = HLX::PendingShot{};
    state.ShotSent = false;
}

// Opening calls start real upload workers. Should this process outlive their
// wait, they post to an address where nothing listens, never to a shot
// server that something else on the machine runs.
class SharedStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        NameShotServer("127.0.0.250");
        ResetSharedState();
    }
};

}  // namespace hlx_test

#endif
