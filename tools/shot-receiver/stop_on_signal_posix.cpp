#include <httplib.h>
#include <pthread.h>

#include <chrono>

#include "stop_on_signal.h"

namespace hlx_tools {

StopOnSignal::StopOnSignal(httplib::Server& server) : server_(server) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    waiter_ = std::thread([this] { Wait(); });
}

StopOnSignal::~StopOnSignal() {
    finishing_ = true;
    // Wakes the waiter if it still waits; the signal is blocked everywhere,
    // so it reaches nothing else.
    pthread_kill(waiter_.native_handle(), SIGTERM);
    waiter_.join();
}

void StopOnSignal::Wait() {
    int signal_number = 0;
    if (sigwait(&signals_, &signal_number) != 0 || finishing_) {
        return;
    }
    signalled_ = true;
    // stop() only acts on a server that already listens, so a signal that
    // comes early waits for the listening to begin.
    while (!finishing_ && !server_.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!finishing_) {
        server_.stop();
    }
}

}  // namespace hlx_tools
