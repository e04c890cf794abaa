#include <thread>

#include "shot/worker_thread.h"

namespace HLX {

// The library is linked with -z nodelete, so its code stays mapped under
// every thread that it started.
void StartDetachedThread(std::function<void()> body) {
    std::thread(std::move(body)).detach();
}

}  // namespace HLX
