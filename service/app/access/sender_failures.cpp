#include "sender_failures.h"

#include <algorithm>
#include <iterator>
#include <tuple>

namespace hlx_service {

namespace {

// Past this many windows, those that are over are forgotten.
constexpr std::size_t kWindowsKept = 4096;

}  // namespace

std::int64_t SenderFailures::Wait(const std::string& from, std::string_view name,
                                  std::int64_t now_ms) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = windows_.find(Key(from, name));
    if (found == windows_.end() || found->second.failures < allowed_) {
        return 0;
    }
    const std::int64_t end_ms = found->second.start_ms + window_ms_;
    return end_ms > now_ms ? end_ms - now_ms : 0;
}

void SenderFailures::Count(const std::string& from, std::string_view name, std::int64_t now_ms) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Key key(from, name);
    MakeRoom(key, now_ms);
    Window& window = windows_[std::move(key)];
    if (window.failures == 0 || window.start_ms + window_ms_ <= now_ms) {
        window = {now_ms, 0};
    }
    ++window.failures;
}

std::size_t SenderFailures::size() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return windows_.size();
}

void SenderFailures::MakeRoom(const Key& key, std::int64_t now_ms) {
    if (windows_.size() < kWindowsKept || windows_.count(key) != 0) {
        return;
    }
    for (auto it = windows_.begin(); it != windows_.end();) {
        it = it->second.start_ms + window_ms_ <= now_ms ? windows_.erase(it) : std::next(it);
    }
    if (windows_.size() < kWindowsKept) {
        return;
    }
    // The bound holds even then. The window with the fewest failures goes,
    // so that trying many names never wipes out the count of one guessed.
    const auto fewest =
        std::min_element(windows_.begin(), windows_.end(), [](const auto& a, const auto& b) {
            return std::tie(a.second.failures, a.second.start_ms) <
                   std::tie(b.second.failures, b.second.start_ms);
        });
    windows_.erase(fewest);
}

}  // namespace hlx_service
