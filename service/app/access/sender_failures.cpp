#include "sender_failures.h"

#include <iterator>

namespace hlx_service {

namespace {

// Past this many senders, windows that are over are forgotten.
constexpr std::size_t kSendersKept = 4096;

}  // namespace

std::int64_t SenderFailures::Wait(const std::string& from, std::int64_t now_ms) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = windows_.find(from);
    if (found == windows_.end() || found->second.failures < allowed_) {
        return 0;
    }
    const std::int64_t end_ms = found->second.start_ms + window_ms_;
    return end_ms > now_ms ? end_ms - now_ms : 0;
}

void SenderFailures::Count(const std::string& from, std::int64_t now_ms) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (windows_.size() >= kSendersKept) {
        for (auto it = windows_.begin(); it != windows_.end();) {
            it = it->second.start_ms + window_ms_ <= now_ms ? windows_.erase(it) : std::next(it);
        }
        if (windows_.size() >= kSendersKept && windows_.count(from) == 0) {
            windows_.erase(windows_.begin());  // the bound holds even then
        }
    }
    Window& window = windows_[from];
    if (window.failures == 0 || window.start_ms + window_ms_ <= now_ms) {
        window = {now_ms, 0};
    }
    ++window.failures;
}

}  // namespace hlx_service
