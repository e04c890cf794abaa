// A worker thread whose write meets a broken pipe (a log FIFO whose reader
// left) must see the write fail, not take the host's process down.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <future>

#include "shot/worker_thread.h"

namespace {

TEST(WorkerThread, ABrokenPipeFailsTheWriteAndSparesTheProcess) {
    // The default action, whatever the test runner left: end the process.
    struct sigaction previous {};
    struct sigaction fatal {};
    fatal.sa_handler = SIG_DFL;
    sigemptyset(&fatal.sa_mask);
    ASSERT_EQ(sigaction(SIGPIPE, &fatal, &previous), 0);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);  // nobody reads
    std::promise<int> error;
    std::future<int> written = error.get_future();
    HLX::StartDetachedThread([&error, fd = ends[1]] {
        const char byte = 'x';
        error.set_value(write(fd, &byte, 1) < 0 ? errno : 0);
    });
    EXPECT_EQ(written.get(), EPIPE);
    close(ends[1]);
    sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
