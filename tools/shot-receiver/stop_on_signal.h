// Stops the receiver's server when SIGINT or SIGTERM arrives.
#ifndef HLX_TOOLS_STOP_ON_SIGNAL_H
#define HLX_TOOLS_STOP_ON_SIGNAL_H

#include <signal.h>

#include <atomic>
#include <thread>

namespace httplib {
class Server;
}

namespace hlx_tools {

// Blocks the two signals in the calling thread and takes them on a thread of
// its own, where calling the server's stop() is safe (it is not
// async-signal-safe). Build it before the server starts its threads, so that
// they inherit the blocked signals.
class StopOnSignal {
  public:
    explicit StopOnSignal(httplib::Server& server);
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

    bool signalled() const { return signalled_; }

  private:
    void Wait();

    httplib::Server& server_;
    sigset_t signals_{};
    std::atomic<bool> finishing_{false};
    std::atomic<bool> signalled_{false};
    std::thread waiter_;
};

}  // namespace hlx_tools

#endif
