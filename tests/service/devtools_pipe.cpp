#include "devtools_pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <thread>
#include <utility>

#include "spawn_argv.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The browser's fds for the protocol, fixed by --remote-debugging-pipe.
constexpr int kCommandFd = 3;
constexpr int kAnswerFd = 4;

// A pipe whose ends sit above the browser's fixed fds and close on exec, so
// that the child's dup2 onto 3 and 4 cannot overwrite an end not yet moved.
std::pair<OwnedFd, OwnedFd> HighPipe() {
    std::array<int, 2> fds{};
    if (pipe2(fds.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    OwnedFd read_end(fds[0]), write_end(fds[1]);
    OwnedFd high_read(fcntl(read_end.get(), F_DUPFD_CLOEXEC, 10));
    OwnedFd high_write(fcntl(write_end.get(), F_DUPFD_CLOEXEC, 10));
    if (high_read.get() < 0 || high_write.get() < 0) {
        throw std::runtime_error("fcntl F_DUPFD_CLOEXEC failed");
    }
    return {std::move(high_read), std::move(high_write)};
}

// Writes all of bytes; false when the reader is gone. SIGPIPE is blocked on
// this thread for the write and a pending one taken back, so that a browser
// that died fails the test instead of ending the test program.
bool WriteAll(int fd, const std::string& bytes) {
    sigset_t pipe_signal, old_mask;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
    bool broken = false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0) {
            broken = true;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (broken && errno == EPIPE) {
        const timespec no_wait{0, 0};
        sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    return !broken;
}

}  // namespace

OwnedFd::~OwnedFd() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = other.Release();
    }
    return *this;
}

int OwnedFd::Release() {
    return std::exchange(fd_, -1);
}

DevtoolsPipe::DevtoolsPipe(const std::string& program, std::vector<std::string> args) {
    auto [command_read, command_write] = HighPipe();
    auto [answer_read, answer_write] = HighPipe();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies, so only 3 and 4 reach the browser.
    posix_spawn_file_actions_adddup2(&actions, command_read.get(), kCommandFd);
    posix_spawn_file_actions_adddup2(&actions, answer_write.get(), kAnswerFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words = {program, "--remote-debugging-pipe"};
    words.insert(words.end(), std::make_move_iterator(args.begin()),
                 std::make_move_iterator(args.end()));
    std::vector<char*> argv = SpawnArgv(words);
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + program);
    }
    // The child's ends close here, so that its exit shows as end of file.
    to_browser_ = std::move(command_write);
    from_browser_ = std::move(answer_read);
}

DevtoolsPipe::~DevtoolsPipe() {
    // Closing the command pipe asks the browser to end as well.
    to_browser_ = OwnedFd();
    Reap();
}

void DevtoolsPipe::Reap() {
    if (pid_ <= 0) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            break;
        }
        // Drain what it still writes, so that it never blocks on a full pipe.
        if (closed_) {
            std::this_thread::sleep_for(20ms);
        } else {
            Receive(std::chrono::steady_clock::now() + 20ms);
        }
    }
    pid_ = -1;
}

bool DevtoolsPipe::Send(const std::string& message) {
    std::string framed = message;
    framed.push_back('\0');
    if (!WriteAll(to_browser_.get(), framed)) {
        closed_ = true;
        return false;
    }
    return true;
}

std::optional<std::string> DevtoolsPipe::Receive(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto end = received_.find('\0', scanned_);
        if (end != std::string::npos) {
            std::string message = received_.substr(0, end);
            received_.erase(0, end + 1);
            scanned_ = 0;
            return message;
        }
        scanned_ = received_.size();
        if (closed_) {
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd entry{from_browser_.get(), POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        std::array<char, 65536> buffer{};
        const ssize_t got = read(from_browser_.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            closed_ = true;
            continue;
        }
        received_.append(buffer.data(), static_cast<std::size_t>(got));
    }
}
