#include "shot/upload_worker.h"

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "core/service_core.h"
#include "net/internet_handles.h"
#include "shot/upload_state.h"
#include "shot/worker_thread.h"

namespace HLX {

namespace {

constexpr char kAgent[] = "CorvantisApp";

bool ShotSent(const UploadState& state) {
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.ShotSent;
}

// One upload: connect to the configured host, post the pending shot once and
// mark it sent when the service took it. No retry.
void Upload(UploadState& state) {
    // Workers that wake together post one after the other; a worker that
    // waited here for another's post then finds ShotSent set and stops.
    const std::lock_guard<std::mutex> posting(state.postMutex);
    if (ShotSent(state)) {
        return;
    }
    ServiceCore core(ServiceCore::kUploadMode);
    core.Reset();  // reads the configured host now, at wake-up
    OpenInternetSession(core, kAgent);
    OpenServerConnection(core);
    bool accepted = false;
    std::uint64_t posted = 0;
    if (core.internetHandle != nullptr && core.connectionHandle != nullptr) {
        // The message carries the state as it stands now, at posting time.
        const ShotSnapshot snapshot = TakeSnapshot(state);
        posted = snapshot.OpenedShots;
        accepted = core.PostShotMessage(snapshot);
    }
    CloseInternetHandles(core);
    if (accepted) {
        const std::lock_guard<std::mutex> lock(state.mutex);
        // A shot opened after the snapshot has not been posted: it stays
        // unsent for its own worker.
        if (state.OpenedShots == posted) {
            state.ShotSent = true;
        }
    }
}

}  // namespace

void StartUploadWorker(std::chrono::milliseconds delay) {
    const auto running = std::make_shared<std::promise<void>>();
    std::future<void> started = running->get_future();
    StartDetachedThread([delay, running] {
        running->set_value();
        // One timed sleep to a fixed instant: nothing wakes the worker early.
        std::this_thread::sleep_until(std::chrono::system_clock::now() + delay);
        try {
            Upload(SharedUploadState());
        } catch (...) {
            // Nothing may escape a detached thread: it would end the host's
            // process. A failed upload is silent, like any other.
        }
    });
    started.wait();
}

}  // namespace HLX
