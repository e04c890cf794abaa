#include "piped_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <thread>

#include "spawn_argv.h"

extern char** environ;

PipedProcess::PipedProcess(const std::string& program, const std::vector<std::string>& args,
                           bool quiet) {
    std::array<int, 2> pipe_fds{};
    if (pipe(pipe_fds.data()) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = SpawnArgv(words);
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    out_fd_ = pipe_fds[0];
    if (spawned != 0) {
        close(out_fd_);
        throw std::runtime_error("cannot start " + program);
    }
}

PipedProcess::~PipedProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(out_fd_);
}

bool PipedProcess::ReadSome(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return false;
    }
    pollfd entry{out_fd_, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
        return false;
    }
    std::array<char, 4096> buffer{};
    const ssize_t got = read(out_fd_, buffer.data(), buffer.size());
    if (got <= 0) {
        return false;
    }
    output_.append(buffer.data(), static_cast<std::size_t>(got));
    return true;
}

bool PipedProcess::WaitForLine(const std::string& prefix, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::size_t end = 0;
        while ((end = output_.find('\n', scanned_)) != std::string::npos) {
            const bool found = output_.compare(scanned_, prefix.size(), prefix) == 0;
            scanned_ = end + 1;
            if (found) {
                return true;
            }
        }
        if (!ReadSome(deadline)) {
            return false;
        }
    }
}

void PipedProcess::Signal(int signal_number) const {
    kill(pid_, signal_number);
}

int PipedProcess::Stop(int signal_number, std::chrono::milliseconds timeout) {
    kill(pid_, signal_number);
    return WaitForExit(timeout);
}

int PipedProcess::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        // Drain the output meanwhile, so a child never blocks on a full pipe.
        if (!ReadSome(std::chrono::steady_clock::now() + std::chrono::milliseconds(10))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    pid_ = -1;
    while (ReadSome(std::chrono::steady_clock::now() + std::chrono::milliseconds(100))) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
