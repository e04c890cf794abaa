// The number of threads the test process has now.
#ifndef HLX_TESTS_THREAD_COUNT_H
#define HLX_TESTS_THREAD_COUNT_H

#include <cstddef>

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

}  // namespace hlx_test

#endif
