/*
 * Parses a request head strictly and reports the first problem as a status and a one-line reason
 * in HeadReading. ReadRequestHead splits the head into CRLF lines, reads the first as the request
 * line and the rest as header fields, then CheckFields derives Host, body length, Expect and
 * coding from the collected fields. Each step stops at its first refusal, so one fault is named.
 * Client text in a reason goes through Quoted, so the reason stays on one line. HeadEnd works
 * apart from this, on raw bytes, to find where a head ends.
 */
#include "request_head.h"

#include <charconv>
#include <optional>

#include "printable.h"

namespace hlx_tools {

namespace {

// The non-alphanumeric characters a method or header name may hold; any other character, a space
// or colon included, makes IsToken false.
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
// was never encoded for a request line.
bool IsTarget(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        // Compares plain char, so where char is signed, bytes from 0x80 up are negative and
        // refused as well.
        if (c < '!' || c > '~') {
            return false;
        }
    }
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "HTTP/" DIGIT "." DIGIT
bool IsVersionForm(std::string_view text) {
    // Only the form is checked here: "HTTP/2.0" passes and is then refused with 505 by
    // ReadRequestLine, while "HTTP/1.10" is not the form and gets 400.
    return text.size() == 8 && text.substr(0, 5) == "HTTP/" && IsDigit(text[5]) && text[6] == '.' &&
           IsDigit(text[7]);
}

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool HasControlByte(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A tab is let through inside a value, as is any byte from 0x80 up.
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
    // 2^64 overflows, and from_chars reports that as an error; "5, 5" stops at the comma, short of
    // end.
    if (text.empty() || !IsDigit(text.front()) || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Always returns false, so a caller can refuse and return in one statement; every caller returns
// at once, so the first refusal is the one kept.
bool Refuse(HeadReading& reading, int status, std::string reason) {
    reading.refusal = status;
    reading.reason = std::move(reason);
    return false;
}

// The lines without their CRLF; false, with a refusal, when a line ends in a
// bare line feed or holds a carriage return or NUL byte.
bool SplitLines(std::string_view head, std::vector<std::string_view>& lines, HeadReading& reading) {
    std::size_t start = 0;
    while (start < head.size()) {
        std::size_t end = head.find('\n', start);
        if (end == std::string_view::npos) {
            end = head.size();
        }
        std::string_view line = head.substr(start, end - start);
        // A bare line feed leaves a piece with no trailing CR and is refused here; this is how a
        // head that HeadEnd ended on "\n\n" gets its reason.
        if (line.empty() || line.back() != '\r') {
            return Refuse(reading, 400, "a line of the head ends without a carriage return");
        }
        line.remove_suffix(1);
        if (line.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) {
            return Refuse(
                reading, 400,
                "a line of the head holds a carriage return or NUL byte: " + Quoted(line));
        }
        lines.push_back(line);
        start = end + 1;
    }
    // Drops the empty line that closes the head: "GET / HTTP/1.1\r\nHost: a\r\n\r\n" splits into
    // three lines and keeps two.
    if (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return true;
}

bool ReadRequestLine(std::string_view line, HeadReading& reading) {
    const std::size_t first = line.find(' ');
    // Only the first two spaces split the line. A third space falls into the version and fails
    // IsVersionForm, and two spaces in a row leave an empty target that IsTarget refuses.
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) {
        return Refuse(reading, 400,
                      "the request line " + Quoted(line) +
                          " is not a method, a target and a version, one space apart");
    }
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    if (!IsToken(method) || !IsTarget(target) || !IsVersionForm(version)) {
        return Refuse(reading, 400,
                      "the request line " + Quoted(line) +
                          " is not a method, a target and a version, one space apart");
    }
    // HTTP/1.0 and HTTP/1.1 differ later on: only 1.1 needs a Host and may expect 100 Continue.
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        return Refuse(reading, 505, Quoted(version) + " is not taken here: send HTTP/1.1");
    }
    reading.head.method = method;
    reading.head.target = target;
    reading.head.version = version;
    return true;
}

bool ReadField(std::string_view line, HeadReading& reading) {
    // A leading space or tab marks a continuation line, which is refused rather than joined to the
    // field before it.
    if (IsWhiteSpace(line.front())) {
        return Refuse(reading, 400,
                      "the header line " + Quoted(line) +
                          " continues the one before it, a folding HTTP/1.1 no longer has");
    }
    const std::size_t colon = line.find(':');
    // With no colon, substr takes the whole line as the name, and the npos test refuses it; "Host
    // : a" gives the name "Host ", which is not a token.
    const std::string_view name = line.substr(0, colon);
    if (colon == std::string_view::npos || !IsToken(name)) {
        return Refuse(reading, 400,
                      "the header line " + Quoted(line) + " is not a name, a colon and a value");
    }
    const std::string_view value = Trimmed(line.substr(colon + 1));
    if (HasControlByte(value)) {
        return Refuse(reading, 400, "the header " + Quoted(name) + " holds a control byte");
    }
    // Fields keep their order and their duplicates; CheckFields reads them only after all lines
    // are taken.
    reading.head.fields.push_back({std::string(name), std::string(value)});
    return true;
}

// Host, and the body's framing, size and coding.
bool CheckFields(HeadReading& reading, std::uint64_t body_limit) {
    RequestHead& head = reading.head;
    // Hosts are counted rather than flagged, so the reason can say whether there were none or
    // several.
    std::size_t hosts = 0;
    std::optional<std::uint64_t> length;
    bool chunked = false;
    const HeaderField* coding = nullptr;
    for (const HeaderField& field : head.fields) {
        if (SameName(field.name, "Host")) {
            ++hosts;
        } else if (SameName(field.name, "Content-Length")) {
            const std::optional<std::uint64_t> value = Length(field.value);
            if (!value) {
                return Refuse(
                    reading, 400,
                    "Content-Length " + Quoted(field.value) + " is not a number of bytes");
            }
            // Repeated Content-Length headers with the same value count as one: "5" and "5" pass,
            // while "5" and "6" are refused.
            if (length && *length != *value) {
                return Refuse(reading, 400, "two Content-Length headers disagree");
            }
            length = value;
        } else if (SameName(field.name, "Transfer-Encoding")) {
            // Any Transfer-Encoding header, whatever its value, counts as chunked framing here.
            chunked = true;
        } else if (SameName(field.name, "Content-Encoding")) {
            // Content-Encoding is only noted here; its refusal comes after the Host, framing and
            // size checks, so a request with several faults is refused for the earliest of them in
            // that order.
            coding = &field;
        } else if (SameName(field.name, "Expect")) {
            // Several Expect headers combine: any one that holds 100-continue, in any case, sets
            // it.
            head.expects_continue = head.expects_continue || SameName(field.value, "100-continue");
        }
    }
    if (hosts > 1 || (hosts == 0 && head.version == "HTTP/1.1")) {
        return Refuse(
            reading, 400,
            "an HTTP/1.1 request has one Host header; this one has " + std::to_string(hosts));
    }
    if (chunked) {
        // Both headers at once is a framing conflict and gets 400; Transfer-Encoding alone gets
        // 411, asking for a Content-Length.
        return length ? Refuse(reading, 400, "both Transfer-Encoding and Content-Length")
                      : Refuse(reading, 411,
                               "Transfer-Encoding is not taken here: send the body with a "
                               "Content-Length");
    }
    // No Content-Length means no body: a GET without one has content_length 0.
    head.content_length = length.value_or(0);
    if (head.content_length > body_limit) {
        return Refuse(reading, 413,
                      "a body of " + std::to_string(head.content_length) +
                          " bytes is over the limit of " + std::to_string(body_limit));
    }
    if (coding != nullptr) {
        return Refuse(reading, 415,
                      "Content-Encoding " + Quoted(coding->value) +
                          " is not taken here: send the body as it is");
    }
    // Cleared for HTTP/1.0, so ReadRequest never sends 100 Continue to such a client.
    head.expects_continue = head.expects_continue && head.version == "HTTP/1.1";
    return true;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds only ASCII A-Z, so "content-length" matches "Content-Length", while bytes outside
        // A-Z compare as they are.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Looks at what follows each line feed: another LF ends the head just past it, and CRLF ends it
// just past that. For "a\r\n\r\nbody", the LF at 2 is followed by "\r\n", giving 5, where the body
// starts.
std::size_t HeadEnd(std::string_view data) {
    for (std::size_t lf = data.find('\n'); lf != std::string_view::npos;
         lf = data.find('\n', lf + 1)) {
        const std::string_view next = data.substr(lf + 1);
        if (next.substr(0, 1) == "\n") {
            return lf + 2;
        }
        if (next.substr(0, 2) == "\r\n") {
            return lf + 3;
        }
    }
    return std::string_view::npos;
}

HeadReading ReadRequestHead(std::string_view head, std::uint64_t body_limit) {
    HeadReading reading;
    std::vector<std::string_view> lines;
    if (!SplitLines(head, lines, reading)) {
        return reading;
    }
    if (lines.empty()) {
        Refuse(reading, 400, "the request has no request line");
        return reading;
    }
    if (!ReadRequestLine(lines.front(), reading)) {
        return reading;
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!ReadField(lines[i], reading)) {
            return reading;
        }
    }
    // The result needs no test: any refusal CheckFields sets is already in reading.
    CheckFields(reading, body_limit);
    return reading;
}

}  // namespace hlx_tools
