#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "shot/log_file.h"

namespace HLX::log_file {

ByteString EnvironmentValue(const char* name) {
    const char* const value = std::getenv(name);
    return value == nullptr ? ByteString() : ByteString(value);
}

void AppendLine(const ByteString& path, const ByteString& line) {
    // Non-blocking, so that a FIFO without a reader fails at once (ENXIO)
    // instead of holding the worker in open().
    const int fd =
        open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
        return;
    }
    // A regular file goes back to blocking writes, so that the line is never
    // cut short; anything else (a FIFO with a reader) stays non-blocking and
    // a full one loses the line.
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) {
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
    }
    // O_APPEND makes the one write land whole at the end of the file.
    [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
    close(fd);
}

std::uint32_t CurrentProcessId() {
    return static_cast<std::uint32_t>(getpid());
}

}  // namespace HLX::log_file
