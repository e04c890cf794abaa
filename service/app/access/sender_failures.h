// Failures counted per sender in a window that begins with its first
// failure: past the allowed number the sender waits for the window's end.
// Safe from any thread; memory stays bounded however many senders come.
#ifndef HLX_SERVICE_SENDER_FAILURES_H
#define HLX_SERVICE_SENDER_FAILURES_H

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace hlx_service {

class SenderFailures {
  public:
    SenderFailures(unsigned allowed, std::int64_t window_ms)
        : allowed_(allowed), window_ms_(window_ms) {}

    // Milliseconds until the sender may be heard again; 0 when it may now.
    std::int64_t Wait(const std::string& from, std::int64_t now_ms);

    void Count(const std::string& from, std::int64_t now_ms);

  private:
    struct Window {
        std::int64_t start_ms = 0;
        unsigned failures = 0;
    };

    const unsigned allowed_;
    const std::int64_t window_ms_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
};

}  // namespace hlx_service

#endif
