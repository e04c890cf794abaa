// The number of threads the test process has now.
#ifndef HLX_TESTS_THREAD_COUNT_H
#define HLX_TESTS_THREAD_COUNT_H

#include <chrono>
#include <cstddef>

#include "wait_until.h"

#if defined(_WIN32)
#include <windows.h>

#include <tlhelp32.h>
#else
#include <filesystem>
#endif

namespace hlx_test {

inline std::size_t ThreadCount() {
    std::size_t count = 0;
#if defined(_WIN32)
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
            ++count;
        }
    }
    CloseHandle(snapshot);
#else
    for ([[maybe_unused]] const auto& task :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
#endif
    return count;
}

// Waits until the process has at most `count` threads, or `timeout` passed:
// how a test knows that the detached workers it started have ended.
inline bool WaitForThreadCount(std::size_t count, std::chrono::milliseconds timeout) {
    return WaitUntil([count] { return ThreadCount() <= count; }, timeout);
}

}  // namespace hlx_test

#endif
