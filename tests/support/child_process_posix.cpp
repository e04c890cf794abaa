#include <spawn.h>
#include <sys/wait.h>

#include "support/child_process.h"

extern char** environ;

namespace hlx_test {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) : handle_(-1) {
    std::string program = "/proc/self/exe";
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copies(arguments);
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0) {
        handle_ = pid;
    }
}

ChildProcess::~ChildProcess() {
    Wait();
}

bool ChildProcess::Started() const {
    return handle_ > 0;
}

int ChildProcess::Wait() {
    if (handle_ <= 0) {
        return -1;
    }
    int status = 0;
    const pid_t pid = static_cast<pid_t>(handle_);
    handle_ = -1;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace hlx_test
