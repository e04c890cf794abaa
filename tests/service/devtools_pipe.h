// A browser run as a child with its DevTools protocol on two pipes
// (--remote-debugging-pipe): it reads commands from its fd 3 and writes
// answers and events to its fd 4, each JSON message ended by a NUL byte.
// The destructor waits a bounded time for the browser to end by itself
// (after Browser.close), then kills it, and reaps it either way.
#ifndef HLX_TESTS_SERVICE_DEVTOOLS_PIPE_H
#define HLX_TESTS_SERVICE_DEVTOOLS_PIPE_H

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A file descriptor closed with its owner.
class OwnedFd {
  public:
    explicit OwnedFd(int fd = -1) : fd_(fd) {}
    ~OwnedFd();
    OwnedFd(OwnedFd&& other) noexcept : fd_(other.Release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;

    int get() const { return fd_; }
    int Release();

  private:
    int fd_;
};

class DevtoolsPipe {
  public:
    // Starts program with args and --remote-debugging-pipe; its standard
    // output and error go to /dev/null. Throws std::runtime_error.
    DevtoolsPipe(const std::string& program, std::vector<std::string> args);
    ~DevtoolsPipe();
    DevtoolsPipe(const DevtoolsPipe&) = delete;
    DevtoolsPipe& operator=(const DevtoolsPipe&) = delete;

    // Writes one message; false when the browser has closed its end.
    [[nodiscard]] bool Send(const std::string& message);

    // The next whole message, or nothing when the deadline passes or the
    // browser closed its end first.
    std::optional<std::string> Receive(std::chrono::steady_clock::time_point deadline);

    // Whether the browser closed its end of the pipe (it ended or is ending).
    bool closed() const { return closed_; }

  private:
    void Reap();

    pid_t pid_ = -1;
    OwnedFd to_browser_;
    OwnedFd from_browser_;
    std::string received_;     // bytes read past the last whole message
    std::size_t scanned_ = 0;  // no NUL in received_ before this offset
    bool closed_ = false;
};

#endif
