// The service's signals, taken on one thread of their own with sigwait:
// SIGHUP reads the bays file again, SIGTERM or SIGINT stops the service.
// Construct it before any other thread starts, so that every thread
// inherits the blocked signals and none of them is ended by one.
#ifndef HLX_SERVICE_SIGNAL_WATCH_H
#define HLX_SERVICE_SIGNAL_WATCH_H

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace hlx_service {

class SignalWatch {
  public:
    SignalWatch();  // blocks the signals in the calling thread
    ~SignalWatch() { Finish(); }
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Starts watching; `stop` is called once, for the first SIGTERM or SIGINT,
    // after which the thread ends.
    void Start(std::function<void()> reload, std::function<void()> stop);

    // Ends the watching thread, so that the callbacks are called no more.
    void Finish();

    bool stopped() const { return stopped_; }

  private:
    void Watch();

    sigset_t signals_{};
    std::function<void()> reload_, stop_;
    std::atomic<bool> finishing_{false};
    std::atomic<bool> stopped_{false};
    std::thread thread_;
};

}  // namespace hlx_service

#endif
