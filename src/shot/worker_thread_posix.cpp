#include <pthread.h>
#include <signal.h>

#include <thread>

#include "shot/worker_thread.h"

namespace HLX {

// The library is linked with -z nodelete, so its code stays mapped under
// every thread that it started.
//
// The thread runs with SIGPIPE blocked: its log line may go to a FIFO whose
// reader leaves between the open and the write, and a pipe that breaks under
// the worker must fail that write (EPIPE), not end the host's process. The
// signal such a write raises is directed at this thread, so it stays pending
// here and is gone when the thread ends.
void StartDetachedThread(std::function<void()> body) {
    std::thread([body = std::move(body)] {
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        body();
    }).detach();
}

}  // namespace HLX
