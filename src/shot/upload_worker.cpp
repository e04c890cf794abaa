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

// Clears UploadState::PostWaiting when the waiting worker gets its turn (or
// leaves any other way), so that the mark never outlives its worker.
class PostWaitingMark {
  public:
    explicit PostWaitingMark(UploadState& state) : state_(state) {}
    ~PostWaitingMark() {
        const std::lock_guard<std::mutex> lock(state_.mutex);
        state_.PostWaiting = false;
    }
    PostWaitingMark(const PostWaitingMark&) = delete;
    PostWaitingMark& operator=(const PostWaitingMark&) = delete;

  private:
    UploadState& state_;
};

// Whether this worker should go on to post: false when the shot is sent, or
// when another worker already waits for its turn to post (it will post the
// shot as it stands then, so this worker has nothing to add). Otherwise this
// worker becomes the one that waits.
bool TakeTheWaitingPlace(UploadState& state) {
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (state.ShotSent || state.PostWaiting) {
        return false;
    }
    state.PostWaiting = true;
    return true;
}

// One upload: connect to the configured host, post the pending shot once and
// mark it sent when the service took it. No retry. Posts are serialised; at
// most one worker waits behind a post under way, so a dead service holds one
// exchange and one waiting worker, however many shots come meanwhile.
void Upload(UploadState& state, std::chrono::milliseconds exchangeBound) {
    if (!TakeTheWaitingPlace(state)) {
        return;
    }
    std::unique_lock<std::mutex> posting(state.postMutex, std::defer_lock);
    {
        const PostWaitingMark waiting(state);
        posting.lock();
    }
    // A worker that waited here for another's post may find ShotSent set.
    if (ShotSent(state)) {
        return;
    }
    ServiceCore core(ServiceCore::kUploadMode);
    core.exchangeBound = exchangeBound;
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

void StartUploadWorker(std::chrono::milliseconds delay, std::chrono::milliseconds exchangeBound) {
    const auto running = std::make_shared<std::promise<void>>();
    std::future<void> started = running->get_future();
    StartDetachedThread([delay, exchangeBound, running] {
        running->set_value();
        // One timed sleep to a fixed instant: nothing wakes the worker early.
        std::this_thread::sleep_until(std::chrono::system_clock::now() + delay);
        try {
            Upload(SharedUploadState(), exchangeBound);
        } catch (...) {
            // Nothing may escape a detached thread: it would end the host's
            // process. A failed upload is silent, like any other.
        }
    });
    started.wait();
}

}  // namespace HLX
