#include "guess_limit.h"

namespace hlx_service {

std::int64_t GuessLimit::WaitMs(const std::string& sender, std::int64_t now_ms) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = senders_.find(sender);
    if (found == senders_.end() || found->second.refused < kGuesses) {
        return 0;
    }
    const std::int64_t end_ms = found->second.start_ms + kWindowMs;
    return end_ms > now_ms ? end_ms - now_ms : 0;
}

void GuessLimit::Refused(const std::string& sender, std::int64_t now_ms) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (senders_.size() >= kPruneAt) {
        for (auto it = senders_.begin(); it != senders_.end();) {
            it = now_ms - it->second.start_ms >= kWindowMs ? senders_.erase(it) : std::next(it);
        }
    }
    Window& window = senders_[sender];
    if (window.refused == 0 || now_ms - window.start_ms >= kWindowMs) {
        window = Window{now_ms, 0};
    }
    ++window.refused;
}

}  // namespace hlx_service
