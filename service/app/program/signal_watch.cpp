#include "signal_watch.h"

#include <pthread.h>

namespace hlx_service {

SignalWatch::SignalWatch() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGHUP);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

void SignalWatch::Finish() {
    if (thread_.joinable()) {
        finishing_ = true;
        // Wakes the watcher if it still waits; the signal is blocked
        // everywhere, so it reaches nothing else.
        pthread_kill(thread_.native_handle(), SIGTERM);
        thread_.join();
    }
}

void SignalWatch::Start(std::function<void()> reload, std::function<void()> stop) {
    reload_ = std::move(reload);
    stop_ = std::move(stop);
    thread_ = std::thread([this] { Watch(); });
}

void SignalWatch::Watch() {
    for (;;) {
        int signal_number = 0;
        if (sigwait(&signals_, &signal_number) != 0 || finishing_) {
            return;
        }
        if (signal_number == SIGHUP) {
            reload_();
            continue;
        }
        stopped_ = true;
        stop_();
        return;
    }
}

}  // namespace hlx_service
