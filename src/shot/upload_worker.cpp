#include "shot/upload_worker.h"

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/service_core.h"
#include "net/http_transport.h"
#include "shot/upload_state.h"
#include "shot/worker_thread.h"

namespace HLX {

namespace {

constexpr char kAgent[] = "CorvantisApp";

// The shot that a post now would carry, or nothing when it has been sent.
std::optional<std::uint64_t> UnsentShot(const UploadState& state) {
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (state.ShotSent) {
        return std::nullopt;
    }
    return state.OpenedShots;
}

// One upload: connect to the configured host, post the pending shot once and
// mark it sent when the service took it. No retry.
void Upload(UploadState& state) {
    // Workers that wake together post one after the other; a worker that
    // waited here for another's post then finds ShotSent set and stops.
    const std::lock_guard<std::mutex> posting(state.postMutex);
    const std::optional<std::uint64_t> shot = UnsentShot(state);
    if (!shot) {
        return;
    }
    ServiceCore core(ServiceCore::kUploadMode);
    core.Reset();  // reads the configured host now, at wake-up
    core.internetHandle = http::OpenSession(kAgent);
    core.connectionHandle = core.internetHandle == nullptr
                                ? nullptr
                                : http::OpenConnection(core.internetHandle, core.sdkServer);
    bool accepted = false;
    if (core.internetHandle != nullptr && core.connectionHandle != nullptr) {
        accepted = core.PostShotMessage();
    }
    http::CloseHandle(core.connectionHandle);
    http::CloseHandle(core.internetHandle);
    core.connectionHandle = nullptr;
    core.internetHandle = nullptr;
    if (accepted) {
        const std::lock_guard<std::mutex> lock(state.mutex);
        // A shot opened during the post has not been posted: it stays unsent
        // for its own worker.
        if (state.OpenedShots == *shot) {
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
