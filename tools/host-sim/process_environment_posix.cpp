/*
 * POSIX versions of the process helpers: environment reads and writes go straight to getenv and
 * setenv, and NewTemporaryFile builds a mkstemp pattern under TMPDIR, or under /tmp when TMPDIR is
 * unset or empty.
 */
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "process_environment.h"

namespace hlx_tools {

std::string EnvironmentValue(const char* name) {
    const char* const value = getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

void SetEnvironmentValue(const char* name, const std::string& value) {
    // Overwrite flag 1 replaces any existing value.
    if (setenv(name, value.c_str(), 1) != 0) {
        throw std::runtime_error(std::string("cannot set ") + name + ": " + std::strerror(errno));
    }
}

std::uint32_t CurrentProcessId() {
    return static_cast<std::uint32_t>(getpid());
}

std::string NewTemporaryFile(const char* prefix) {
    std::string folder = EnvironmentValue("TMPDIR");
    if (folder.empty()) {
        folder = "/tmp";
    }
    const std::string pattern = folder + "/" + prefix + "XXXXXX";
    // mkstemp rewrites the six X's in place, so it needs a writable, terminated copy of the
    // pattern.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    // mkstemp creates the file exclusively, readable and writable by the user alone.
    const int file = mkstemp(path.data());
    if (file < 0) {
        throw std::runtime_error("cannot create a file like " + pattern + ": " +
                                 std::strerror(errno));
    }
    // Only the path is returned, so the descriptor is closed and the empty file stays for the
    // caller.
    close(file);
    return path.data();
}

}  // namespace hlx_tools
