// The messages the receiver took lately, as its page and API show them.
#ifndef HLX_TOOLS_MESSAGE_STORE_H
#define HLX_TOOLS_MESSAGE_STORE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "shot_rules.h"

namespace hlx_tools {

class MessageStore {
  public:
    static constexpr std::size_t kKept = 500;
    static constexpr std::size_t kBodyCap = 8192;

    explicit MessageStore(std::size_t kept = kKept, std::size_t body_cap = kBodyCap)
        : kept_(kept), body_cap_(body_cap) {}

    // Keeps the message, valid or not, with the token redacted and the body
    // cut to the cap, and lets the oldest go past the number kept. answer is
    // the status the receiver gives it, 0 when it drops the connection.
    void Add(std::chrono::system_clock::time_point received, std::string_view body,
             const ShotMessage& message, int answer);

    // A JSON object: "newest" (the id of the newest message, 0 before the
    // first), "kept", "body_cap" and "messages", newest first, those with an
    // id above `after` only. Always valid UTF-8: bytes that are not become
    // U+FFFD.
    std::string ToJson(std::uint64_t after = 0) const;

  private:
    struct Entry {
        std::uint64_t id;
        std::string json;  // written once, when the message is added
    };

    const std::size_t kept_;
    const std::size_t body_cap_;
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;  // oldest first
    std::uint64_t newest_ = 0;
};

}  // namespace hlx_tools

#endif
