#include "request_checks.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/range/iterator_range.hpp>
#include <charconv>
#include <cstdint>

#include "printable.h"
#include "raw_head.h"

namespace hlx_service {

namespace {

namespace http = boost::beast::http;
using hlx_tools::Quoted;

constexpr std::string_view kTokenSymbols = "!#$%&'*+-.^_`|~";

bool IsToken(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && kTokenSymbols.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Visible ASCII only: a target with spaces, controls or raw non-ASCII bytes
// was never encoded for a request line (Beast lets bytes over 0x7F pass).
bool IsTarget(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '!' || c > '~') {
            return false;
        }
    }
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsVersionForm(std::string_view text) {
    return text.size() == 8 && text.substr(0, 5) == "HTTP/" && IsDigit(text[5]) && text[6] == '.' &&
           IsDigit(text[7]);
}

bool HasControlByte(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

// Digits only, and a number that fits: "-1", "+5", "5, 5" and 2^64 are not.
std::optional<std::uint64_t> Length(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || !IsDigit(text.front()) || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

Refusal RequestLineRefusal(std::string_view line) {
    return {400, "the request line " + Quoted(line) +
                     " is not a method, a target and a version, one space apart"};
}

// The request line's verdict: 505 for a well-formed line of another version,
// else 400 naming the line.
Refusal RequestLineVerdict(std::string_view line) {
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) {
        return RequestLineRefusal(line);
    }
    const std::string_view version = line.substr(second + 1);
    if (!IsToken(line.substr(0, first)) || !IsTarget(line.substr(first + 1, second - first - 1)) ||
        !IsVersionForm(version)) {
        return RequestLineRefusal(line);
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        return {505, Quoted(version) + " is not taken here: send HTTP/1.1"};
    }
    return RequestLineRefusal(line);
}

Refusal TooLarge(std::uint64_t length, const FrontLimits& limits) {
    return {413, "a body of " + std::to_string(length) + " bytes is over the limit of " +
                     std::to_string(limits.body_bytes)};
}

Refusal BothFramings() {
    return {400, "both Transfer-Encoding and Content-Length"};
}

Refusal LengthRequired() {
    return {411, "Transfer-Encoding is not taken here: send the body with a Content-Length"};
}

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string LineAt(std::size_t index) {
    return "line " + std::to_string(index + 1) + " of the head";
}

// A header line as a reason names it, since reasons are shown to every read
// user: by its name when that is clean, else by its place in the head; never
// by its value, which may be a credential.
std::string HeaderAt(const std::vector<std::string_view>& lines, std::size_t index) {
    const std::string_view name = FieldName(lines[index]);
    return IsToken(name) ? "the header " + Quoted(name) : LineAt(index);
}

// The name of "Name : value", the usual slip; empty for any other name.
std::string_view NameBeforeWhiteSpace(std::string_view name) {
    const std::size_t end = name.find_last_not_of(" \t");
    const std::string_view bare = name.substr(0, end == std::string_view::npos ? 0 : end + 1);
    return bare.size() < name.size() && IsToken(bare) ? bare : std::string_view();
}

Refusal NotAField(const std::string& subject, std::string_view why) {
    return {400, subject + " is not a name, a colon and a value: " + std::string(why)};
}

// The first header line that is not a name, a colon and a value.
Refusal FieldRefusal(const std::vector<std::string_view>& lines) {
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!lines[i].empty() && IsWhiteSpace(lines[i].front())) {
            const std::string continued = i > 1 ? HeaderAt(lines, i - 1) : "the request line";
            return {400, LineAt(i) + " continues " + continued +
                             " before it, a folding HTTP/1.1 no longer has"};
        }
        if (lines[i].find(':') == std::string_view::npos) {
            return NotAField(LineAt(i), "it has no colon");
        }
        const std::string_view name = FieldName(lines[i]);
        if (const std::string_view bare = NameBeforeWhiteSpace(name); !bare.empty()) {
            return NotAField("the header " + Quoted(bare), "white space stands before its colon");
        }
        if (!IsToken(name)) {
            return NotAField(LineAt(i), "its name is empty or holds a byte a name cannot");
        }
    }
    return {400, "a header line is not a name, a colon and a value"};
}

Refusal ValueRefusal(const std::vector<std::string_view>& lines) {
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (HasControlByte(FieldValue(lines[i]))) {
            return {400, HeaderAt(lines, i) + " holds a control byte"};
        }
    }
    return FieldRefusal(lines);
}

Refusal NotALength() {
    return {400, "Content-Length is not a number of bytes (digits alone, one value, below 2^64)"};
}

Refusal ContentLengthRefusal(const std::vector<std::string_view>& lines) {
    const std::vector<std::string_view> lengths = FieldValues(lines, "Content-Length");
    for (const std::string_view value : lengths) {
        if (!Length(value)) {
            return NotALength();
        }
    }
    if (!FieldValues(lines, "Transfer-Encoding").empty()) {
        return BothFramings();
    }
    return {400, "two Content-Length headers disagree"};
}

}  // namespace

Refusal HeadErrorRefusal(const boost::system::error_code& error, std::string_view raw,
                         const FrontLimits& limits) {
    if (error == http::error::header_limit) {
        return {400, "the request's head is longer than " + std::to_string(limits.head_bytes) +
                         " bytes"};
    }
    const std::vector<std::string_view> lines = HeadLines(raw);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find_first_of(std::string_view("\r\0", 2)) == std::string_view::npos) {
            continue;
        }
        const std::string subject =
            i == 0 ? "the request line " + Quoted(lines[i]) : HeaderAt(lines, i);
        return {400, subject + " holds a carriage return or NUL byte"};
    }
    if (lines.empty() || error == http::error::bad_method || error == http::error::bad_target ||
        error == http::error::bad_version) {
        return RequestLineVerdict(lines.empty() ? raw : lines.front());
    }
    if (error == http::error::bad_field || error == http::error::bad_obs_fold) {
        return FieldRefusal(lines);
    }
    if (error == http::error::bad_value) {
        return ValueRefusal(lines);
    }
    if (error == http::error::bad_content_length) {
        return ContentLengthRefusal(lines);
    }
    if (error == http::error::bad_transfer_encoding) {
        return FieldValues(lines, "Content-Length").empty() ? LengthRequired() : BothFramings();
    }
    if (error == http::error::body_limit) {
        const std::vector<std::string_view> lengths = FieldValues(lines, "Content-Length");
        const std::optional<std::uint64_t> length =
            lengths.empty() ? std::nullopt : Length(lengths.front());
        return TooLarge(length.value_or(limits.body_bytes + 1), limits);
    }
    return {400, "the request breaks HTTP/1.1's syntax: " + error.message()};
}

std::optional<Refusal> CheckHead(const http::request_header<>& head, std::string_view raw,
                                 const FrontLimits& limits) {
    const std::vector<std::string_view> lines = HeadLines(raw);
    const unsigned version = head.version();
    if (version != 10 && version != 11) {
        return RequestLineVerdict(lines.front());
    }
    if (!IsTarget(std::string_view(head.target().data(), head.target().size()))) {
        return RequestLineRefusal(lines.front());
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!lines[i].empty() && (lines[i].front() == ' ' || lines[i].front() == '\t')) {
            return FieldRefusal(lines);
        }
    }
    const std::size_t hosts = head.count(http::field::host);
    if (hosts > 1 || (hosts == 0 && version == 11)) {
        return Refusal{
            400, "an HTTP/1.1 request has one Host header; this one has " + std::to_string(hosts)};
    }
    // Beast takes "2, 2"; a length is digits only here.
    for (const auto& field :
         boost::make_iterator_range(head.equal_range(http::field::content_length))) {
        const std::string_view value(field.value().data(), field.value().size());
        if (!Length(value)) {
            return NotALength();
        }
    }
    if (head.count(http::field::transfer_encoding) != 0) {
        return head.count(http::field::content_length) != 0 ? BothFramings() : LengthRequired();
    }
    const auto length = head.find(http::field::content_length);
    if (length != head.end()) {
        const std::optional<std::uint64_t> bytes =
            Length(std::string_view(length->value().data(), length->value().size()));
        if (bytes && *bytes > limits.body_bytes) {
            return TooLarge(*bytes, limits);
        }
    }
    for (const auto& coding :
         boost::make_iterator_range(head.equal_range(http::field::content_encoding))) {
        if (!boost::beast::iequals(coding.value(), "identity")) {
            return Refusal{415,
                           "Content-Encoding other than identity is not taken here: send the "
                           "body as it is"};
        }
    }
    return std::nullopt;
}

Refusal BareLineFeedRefusal() {
    return {400, "a line of the head ends without a carriage return"};
}

Refusal TimedOutRefusal(bool head_done, const FrontLimits& limits) {
    const auto ms = limits.request_time.count();
    const std::string bound =
        ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    return {408, std::string("the request's ") + (head_done ? "body" : "head") +
                     " did not arrive within " + bound};
}

Refusal CutShortRefusal(bool head_done) {
    return {400, std::string("the client stopped sending before the request's ") +
                     (head_done ? "body" : "head") + " was whole"};
}

}  // namespace hlx_service
