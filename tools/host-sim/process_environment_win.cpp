/*
 * Windows versions of the process helpers, built on the ANSI environment and temporary-file calls;
 * NewTemporaryFile returns a path that the system both chose and created.
 */
#include <windows.h>

#include <stdexcept>
#include <vector>

#include "process_environment.h"

namespace hlx_tools {

// Grows the buffer until the value fits: a 300-character value first returns 301 for the 256-byte
// buffer, then 300 after the resize. A variable that is unset or set to an empty value comes back
// empty.
std::string EnvironmentValue(const char* name) {
    std::vector<char> value(256);
    for (;;) {
        const DWORD length =
            GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            return std::string();
        }
        if (length < value.size()) {
            return std::string(value.data(), length);
        }
        value.resize(length);  // the size needed, terminator included
    }
}

void SetEnvironmentValue(const char* name, const std::string& value) {
    if (!SetEnvironmentVariableA(name, value.c_str())) {
        throw std::runtime_error(std::string("cannot set ") + name);
    }
}

std::uint32_t CurrentProcessId() {
    return GetCurrentProcessId();
}

std::string NewTemporaryFile(const char* prefix) {
    char folder[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    char path[MAX_PATH + 1];
    // GetTempFileNameA creates the file under a name no file had.
    if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, prefix, 0, path) == 0) {
        throw std::runtime_error(std::string("cannot create a temporary file ") + prefix);
    }
    return path;
}

}  // namespace hlx_tools
