#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "shot/log_file.h"

namespace HLX::log_file {

ByteString EnvironmentValue(const char* name) {
    const char* const value = std::getenv(name);
    return value == nullptr ? ByteString() : ByteString(value);
}

void AppendLine(const ByteString& path, const ByteString& line) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        return;
    }
    // O_APPEND makes the one write land whole at the end of the file.
    [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
    close(fd);
}

std::uint32_t CurrentProcessId() {
    return static_cast<std::uint32_t>(getpid());
}

}  // namespace HLX::log_file
