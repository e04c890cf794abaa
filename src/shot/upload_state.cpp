#include "shot/upload_state.h"

#include "base/no_destructor.h"
#include "hlx_build_settings.h"

namespace HLX {

UploadState::UploadState()
    : SDKValidationToken(settings::kSdkValidationToken),
      Company("Corvantis Zizere"),
      Facility("Corvantis Range"),
      BayID("10") {}

namespace {
// Built during load; destroyed only by ReleaseSharedUploadState.
NoDestructor<UploadState> sharedState;
}  // namespace

UploadState& SharedUploadState() {
    return sharedState.get();
}

void ReleaseSharedUploadState() noexcept {
    sharedState.Destroy();
}

ShotSnapshot TakeSnapshot(const UploadState& state) {
    const std::lock_guard<std::mutex> lock(state.mutex);
    return ShotSnapshot{state.SDKValidationToken, state.SessionGuid, state.Company,
                        state.Facility,           state.BayID,       state.PendingShot,
                        state.OpenedShots};
}

}  // namespace HLX
