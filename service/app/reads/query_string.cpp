/*
 * Splits a request target at its first "?" into a path and a query. The query is cut at each "&"
 * into name=value pairs, and both halves of each pair are percent-decoded into a map. Splitting
 * stops at the first bad escape or repeated name; error is then set and query holds only the pairs
 * read so far, so callers check error before using query.
 */
#include "query_string.h"

#include "printable.h"

namespace hlx_service {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            decoded += ' ';
        } else if (c != '%') {
            decoded += c;
        } else {
            // Both hex digits must be present, so "%4" at the end or "%G1" gives nothing. Example:
            // "%2B" gives high 2 and low 11, so 43, a '+'. It stays a plus because escapes are
            // decoded after the '+' check.
            const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return decoded;
}

RequestTarget SplitTarget(std::string_view target) {
    RequestTarget split;
    const std::size_t mark = target.find('?');
    // With no "?", find gives npos and substr takes the whole target as the path.
    split.path = std::string(target.substr(0, mark));
    if (mark == std::string_view::npos) {
        return split;
    }
    std::string_view rest = target.substr(mark + 1);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.empty()) {
            continue;  // "a=1&&b=2": nothing between
        }
        // A pair without "=" is a name with an empty value, so "x" gives x -> "". Only the first
        // "=" splits, so "a=b=c" gives a -> "b=c".
        const std::size_t equals = pair.find('=');
        const auto name = PercentDecoded(pair.substr(0, equals));
        const auto value = PercentDecoded(
            equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        if (!name || !value) {
            split.error = "bad percent-encoding in " + hlx_tools::Quoted(pair);
            return split;
        }
        // emplace refuses a key already present. Names are compared after decoding, so "a" and
        // "%61" count as the same name.
        if (!split.query.emplace(*name, *value).second) {
            split.error = hlx_tools::Printable(*name) + ": given more than once";
            return split;
        }
    }
    return split;
}

}  // namespace hlx_service
