#include "refusal_record.h"

#include <algorithm>

namespace hlx_service {

namespace {

// Cut at a character boundary where the text is UTF-8, so that the cap does
// not turn the last character into U+FFFD.
std::string Capped(std::string text, std::size_t cap) {
    if (text.size() <= cap) {
        return text;
    }
    std::size_t cut = cap;
    for (int back = 0;
         back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) {
        --cut;
    }
    text.resize(cut);
    return text;
}

}  // namespace

Rejection RefusalRecord(std::int64_t received_ms, const std::string& from, int status,
                        const std::vector<std::string>& reasons, std::string body) {
    Rejection rejection;
    rejection.received_ms = received_ms;
    rejection.from = from;
    rejection.status = status;
    const std::size_t kept = std::min(reasons.size(), kKeptReasons);
    rejection.reasons.assign(reasons.begin(), reasons.begin() + static_cast<std::ptrdiff_t>(kept));
    if (kept < reasons.size()) {
        rejection.reasons.push_back("and " + std::to_string(reasons.size() - kept) +
                                    " more reasons");
    }
    rejection.body = Capped(std::move(body), kKeptBodyBytes);
    return rejection;
}

}  // namespace hlx_service
