#include <windows.h>

#include "support/child_process.h"

namespace hlx_test {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) : handle_(0) {
    char program[MAX_PATH] = {};
    if (GetModuleFileNameA(nullptr, program, MAX_PATH) == 0) {
        return;
    }
    // The test's own arguments carry no blanks or quotes.
    std::string commandLine = std::string("\"") + program + "\"";
    for (const std::string& argument : arguments) {
        commandLine += " " + argument;
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (CreateProcessA(program, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        CloseHandle(process.hThread);
        handle_ = reinterpret_cast<std::intptr_t>(process.hProcess);
    }
}

ChildProcess::~ChildProcess() {
    Wait();
}

bool ChildProcess::Started() const {
    return handle_ != 0;
}

int ChildProcess::Wait() {
    if (handle_ == 0) {
        return -1;
    }
    const auto process = reinterpret_cast<HANDLE>(handle_);
    handle_ = 0;
    DWORD code = 0;
    const bool done = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                      GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return done ? static_cast<int>(code) : -1;
}

}  // namespace hlx_test
