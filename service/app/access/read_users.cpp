#include "read_users.h"

#include <crypt.h>
#include <openssl/crypto.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace hlx_service {

namespace {

// A fixed bcrypt salt, hashed with when the user is unknown so that such a
// failure costs what any other does.
constexpr char kNobodySalt[] = "abcdefghijklmnopqrstuu";

// "$2y$" or "$2b$", two cost digits, "$", 53 characters of bcrypt's base-64.
bool IsBcrypt(std::string_view hash) {
    if (hash.size() != 60 || (hash.substr(0, 4) != "$2y$" && hash.substr(0, 4) != "$2b$") ||
        hash[6] != '$') {
        return false;
    }
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(hash[4]) || !digit(hash[5])) {
        return false;
    }
    for (const char c : hash.substr(7)) {
        const bool alphabet =
            c == '.' || c == '/' || digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alphabet) {
            return false;
        }
    }
    return true;
}

// The two cost digits of a bcrypt hash or setting; 0 when there are none.
int CostOf(std::string_view hash) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (hash.size() < 7 || hash[0] != '$' || hash[1] != '2' || !digit(hash[4]) || !digit(hash[5])) {
        return 0;
    }
    return (hash[4] - '0') * 10 + (hash[5] - '0');
}

ReadUsers::Verdict Matches(std::string_view password, const std::string& hash) {
    // crypt_data is large (tens of KiB): on the heap, not a thread's stack.
    const auto data = std::make_unique<crypt_data>();
    const std::string phrase(password);
    const char* const computed = crypt_r(phrase.c_str(), hash.c_str(), data.get());
    if (computed == nullptr) {
        return {};
    }
    const std::string_view result(computed);
    return {result.size() == hash.size() && CRYPTO_memcmp(computed, hash.data(), hash.size()) == 0,
            CostOf(result)};
}

}  // namespace

ReadUsers::Parsed ReadUsers::FromText(std::string_view text) {
    Parsed parsed;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t colon = line.find(':');
        const std::string at = "line " + std::to_string(number) + ": ";
        if (colon == 0 || colon == std::string_view::npos) {
            parsed.error = at + "not \"user:hash\"";
            return parsed;
        }
        const std::string_view user = line.substr(0, colon);
        if (!IsBcrypt(line.substr(colon + 1))) {
            parsed.error = at + "the hash of " + std::string(user) +
                           " is not bcrypt ($2y$ or $2b$, as htpasswd -B writes)";
            return parsed;
        }
        const std::string_view hash = line.substr(colon + 1);
        if (!parsed.users.hashes_.emplace(user, hash).second) {
            parsed.error = at + std::string(user) + " is named twice";
            return parsed;
        }
        if (parsed.users.hashes_.size() == 1 ||
            CostOf(hash) > CostOf(parsed.users.nobody_setting_)) {
            parsed.users.nobody_setting_ = hash.substr(0, 7);
        }
    }
    if (parsed.users.hashes_.empty()) {
        parsed.error = "names no user";
    }
    return parsed;
}

ReadUsers::Parsed ReadUsers::FromFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {{}, "cannot read the read users file " + path};
    }
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    Parsed parsed = FromText(text);
    if (!parsed.error.empty()) {
        parsed.error = path + ", " + parsed.error;
    }
    return parsed;
}

ReadUsers::Verdict ReadUsers::Verify(std::string_view user, std::string_view password) const {
    const auto found = hashes_.find(user);
    if (found == hashes_.end()) {
        // At the file's highest cost, so that no known name checks slower;
        // a setting alone never matches.
        return {false, Matches(password, nobody_setting_ + kNobodySalt).cost};
    }
    // crypt stops at a zero byte, so such a password could match its start:
    // it is never a match, but costs the same check as any other.
    const Verdict verdict = Matches(password, found->second);
    return {verdict.matched && password.find('\0') == std::string_view::npos, verdict.cost};
}

}  // namespace hlx_service
