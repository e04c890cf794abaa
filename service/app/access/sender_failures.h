// Failed logins counted per sender and user name, in a window that begins
// with the first failure: past the allowed number that name from that
// sender waits for the window's end. Guesses at one name so lock out no
// other name behind the same address (a proxy, a NAT, a shared Wi-Fi).
// Safe from any thread; memory stays bounded however many senders and
// names come.
#ifndef HLX_SERVICE_SENDER_FAILURES_H
#define HLX_SERVICE_SENDER_FAILURES_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace hlx_service {

class SenderFailures {
  public:
    SenderFailures(unsigned allowed, std::int64_t window_ms)
        : allowed_(allowed), window_ms_(window_ms) {}

    // Milliseconds until the name may be tried from the sender again; 0
    // when it may now.
    std::int64_t Wait(const std::string& from, std::string_view name, std::int64_t now_ms);

    void Count(const std::string& from, std::string_view name, std::int64_t now_ms);

    std::size_t size();  // windows kept

  private:
    struct Window {
        std::int64_t start_ms = 0;
        unsigned failures = 0;
    };
    using Key = std::pair<std::string, std::string>;  // sender, user name

    void MakeRoom(const Key& key, std::int64_t now_ms);

    const unsigned allowed_;
    const std::int64_t window_ms_;
    std::mutex mutex_;
    std::map<Key, Window> windows_;
};

}  // namespace hlx_service

#endif
