// The delayed upload of the pending shot.
#ifndef HLX_SHOT_UPLOAD_WORKER_H
#define HLX_SHOT_UPLOAD_WORKER_H

#include <chrono>

namespace HLX {

// How long an upload worker waits before it posts the pending shot.
constexpr std::chrono::milliseconds kFullShotDelay{10000};
constexpr std::chrono::milliseconds kPuttDelay{15000};

// Starts a detached worker that posts the pending shot after `delay`, unless
// it has been posted by then; returns once the worker's thread runs.
void StartUploadWorker(std::chrono::milliseconds delay);

}  // namespace HLX

#endif
