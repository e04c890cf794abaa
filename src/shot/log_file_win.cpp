#include <windows.h>

#include <cstdio>
#include <vector>

#include "shot/log_file.h"

namespace HLX::log_file {

ByteString EnvironmentValue(const char* name) {
    // The process's own environment block, so a value the host set at run
    // time (SetEnvironmentVariable, .NET's Environment) is seen.
    std::vector<char> value(256);
    for (;;) {
        const DWORD length =
            GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            return ByteString();
        }
        if (length < value.size()) {
            return ByteString(value.data(), length);
        }
        value.resize(length);  // the size needed, terminator included
    }
}

namespace {

// Windows appends each write with FILE_APPEND_DATA whole at the end of the
// file; Wine places concurrent appends of two processes over each other. A
// mutex named after the path (per session) serialises the writes there too;
// the wait is bounded, as a line late is better than a worker held.
class AppendLock {
  public:
    explicit AppendLock(const ByteString& path) {
        std::uint64_t hash = 1469598103934665603ull;  // FNV-1a of the path
        for (const char c : path) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
        char name[64];
        std::snprintf(name, sizeof name, "Local\\CorvantisSDK.log.%016llx",
                      static_cast<unsigned long long>(hash));
        mutex_ = CreateMutexA(nullptr, FALSE, name);
        if (mutex_ != nullptr) {
            const DWORD waited = WaitForSingleObject(mutex_, 1000);
            held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        }
    }
    ~AppendLock() {
        if (held_) {
            ReleaseMutex(mutex_);
        }
        if (mutex_ != nullptr) {
            CloseHandle(mutex_);
        }
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

  private:
    HANDLE mutex_ = nullptr;
    bool held_ = false;
};

}  // namespace

void AppendLine(const ByteString& path, const ByteString& line) {
    const AppendLock lock(path);
    // Win32 has no non-blocking open. This one never waits for a pipe (a busy
    // one fails at once with ERROR_PIPE_BUSY, and the append right alone
    // writes nothing to a pipe); a share that stalls can hold it, which holds
    // only this line, as the worker writes it after its post.
    const HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    // With FILE_APPEND_DATA alone every write goes to the end of the file.
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

std::uint32_t CurrentProcessId() {
    return static_cast<std::uint32_t>(GetCurrentProcessId());
}

}  // namespace HLX::log_file
