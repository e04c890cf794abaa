/*
 * Builds each message's JSON text once, under the lock, with an id one above the last, and keeps
 * these texts in a bounded deque. ToJson only joins the stored texts that are newer than a given
 * id. Redaction and capping happen before the lock is taken.
 */
#include "message_store.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "token_redaction.h"

namespace hlx_tools {

namespace {

using Json = nlohmann::ordered_json;

// UTC, to the millisecond: "2024-05-01T12:34:56.789Z".
std::string IsoTime(std::chrono::system_clock::time_point time) {
    const auto since_epoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::seconds>(since_epoch)));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::array<char, 32> text{};
    // Milliseconds past the whole second: strftime writes up to the seconds, and snprintf appends
    // ".789Z" after them.
    const auto millis = static_cast<int>(since_epoch.count() % 1000);
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text.data() + length, text.size() - length, ".%03dZ", millis);
    return text.data();
}

// Cut at a character boundary where the text is UTF-8, so that the cap does
// not turn the last character into U+FFFD.
std::string_view Capped(std::string_view text, std::size_t cap) {
    if (text.size() <= cap) {
        return text;
    }
    std::size_t cut = cap;
    // Steps back over at most three continuation bytes (10xxxxxx) so the cut lands before a lead
    // byte. Example: with cap 4 on "abc" plus a three-byte character at 3..5, text[4] is a
    // continuation byte, so cut becomes 3 and "abc" is kept.
    for (int back = 0;
         back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) {
        --cut;
    }
    return text.substr(0, cut);
}

Json Members(const std::vector<FlatMember>& members) {
    // Pairs, not an object: an invalid message may repeat a key.
    Json pairs = Json::array();
    for (const FlatMember& member : members) {
        Json value = nullptr;
        if (member.is_string) {
            // A non-empty string under the token key is replaced, and values that are not strings
            // become null.
            value = member.key == kTokenKey && !member.value.empty() ? std::string(kRedacted)
                                                                     : member.value;
        }
        pairs.push_back(Json::array({member.key, std::move(value)}));
    }
    return pairs;
}

}  // namespace

void MessageStore::Add(std::chrono::system_clock::time_point received, std::string_view body,
                       const ShotMessage& message, int answer) {
    Json reasons = Json::array();
    for (const std::string& reason : message.reasons) {
        reasons.push_back(RedactTokenInReason(body, reason));
    }
    const std::string redacted = RedactTokenInBody(body);
    const std::string_view kept_body = Capped(redacted, body_cap_);

    const std::lock_guard<std::mutex> lock(mutex_);
    // Taken under the lock, so ids rise in the same order as the deque.
    const std::uint64_t id = ++newest_;
    Json entry = Json::object();
    entry["id"] = id;
    entry["received"] = IsoTime(received);
    entry["valid"] = message.reasons.empty();
    entry["answer"] = answer;
    entry["members"] = Members(message.members);
    entry["reasons"] = std::move(reasons);
    entry["body"] = std::string(kept_body);
    // The size before redaction and capping; body_cut, by contrast, compares the kept text with
    // the redacted one.
    entry["body_bytes"] = body.size();
    entry["body_cut"] = kept_body.size() < redacted.size();
    entries_.push_back({id, entry.dump(-1, ' ', false, Json::error_handler_t::replace)});
    while (entries_.size() > kept_) {
        entries_.pop_front();
    }
}

std::string MessageStore::ToJson(std::uint64_t after) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::string out = "{\"newest\":" + std::to_string(newest_) +
                      ",\"kept\":" + std::to_string(kept_) +
                      ",\"body_cap\":" + std::to_string(body_cap_) + ",\"messages\":[";
    bool first = true;
    // Walks from newest to oldest and stops at the first id not above after, since ids only fall
    // along the walk. Example: with ids 3 to 7 and after 5, the result holds 7 then 6.
    for (auto entry = entries_.rbegin(); entry != entries_.rend() && entry->id > after; ++entry) {
        out += first ? "" : ",";
        out += entry->json;
        first = false;
    }
    out += "]}";
    return out;
}

}  // namespace hlx_tools
