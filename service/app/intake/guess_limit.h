// Posts refused for their token, counted per sender in windows of a minute:
// past the limit a sender is turned away until its window is over, so that
// guessing a token costs a minute per few guesses rather than nothing.
#ifndef HLX_SERVICE_GUESS_LIMIT_H
#define HLX_SERVICE_GUESS_LIMIT_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace hlx_service {

class GuessLimit {
  public:
    static constexpr int kGuesses = 20;
    static constexpr std::int64_t kWindowMs = 60000;

    // How long the sender must wait before a post of it is looked at again,
    // in ms; 0 when it may post now.
    std::int64_t WaitMs(const std::string& sender, std::int64_t now_ms);

    // Counts a post of the sender refused for its token.
    void Refused(const std::string& sender, std::int64_t now_ms);

  private:
    struct Window {
        std::int64_t start_ms = 0;
        int refused = 0;
    };

    // Senders whose window is over are forgotten once this many are known.
    static constexpr std::size_t kPruneAt = 4096;

    std::mutex mutex_;
    std::unordered_map<std::string, Window> senders_;
};

}  // namespace hlx_service

#endif
