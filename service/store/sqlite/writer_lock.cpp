#include "sqlite/writer_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "shot_store.h"

namespace hlx_service {

namespace {

std::string LockPath(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, ignored);
    return (real.empty() ? path : real.string()) + "-writer.lock";
}

// The holder's process id as it wrote it; empty when it has not yet.
std::string HolderOf(int descriptor) {
    std::array<char, 24> text{};
    const ssize_t got = ::pread(descriptor, text.data(), text.size(), 0);
    std::size_t digits = 0;
    while (static_cast<ssize_t>(digits) < got && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    return std::string(text.data(), digits);
}

}  // namespace

SqliteWriterLock::SqliteWriterLock(const std::string& path) {
    const std::string lock_path = LockPath(path);
    // 0640, as a new database is made.
    descriptor_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    if (descriptor_ < 0) {
        throw StoreOpenError("cannot open the shot store " + path + ": cannot open " + lock_path +
                             ": " + std::strerror(errno));
    }
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const std::string holder = error == EWOULDBLOCK ? HolderOf(descriptor_) : std::string();
        Release();
        if (error != EWOULDBLOCK) {
            throw StoreOpenError("cannot open the shot store " + path + ": cannot lock " +
                                 lock_path + ": " + std::strerror(error));
        }
        throw StoreOpenError("cannot open the shot store " + path + ": another process" +
                             (holder.empty() ? std::string() : " (pid " + holder + ")") +
                             " writes it; one shot-service writes a database file");
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Only for the message a second writer gives: a failure here is no reason to refuse.
    if (::ftruncate(descriptor_, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(descriptor_, pid.data(), pid.size(), 0);
    }
}

SqliteWriterLock::SqliteWriterLock(SqliteWriterLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

void SqliteWriterLock::Release() {
    // Closing the descriptor ends the lock.
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

}  // namespace hlx_service
