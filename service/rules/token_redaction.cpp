#include "token_redaction.h"

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace hlx_tools {

namespace {

// Where a token value stands in the body: [begin, end), quotation marks
// included for a string.
struct Span {
    std::size_t begin;
    std::size_t end;
    bool is_string;
    // "" and an absent value hide nothing.
    bool Secret() const { return end - begin > (is_string ? 2 : 0); }
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t SkipSpace(std::string_view body, std::size_t at) {
    while (at < body.size() && IsSpace(body[at])) {
        ++at;
    }
    return at;
}

// One past the closing quotation mark of the string opening at `open`, or the
// body's end when the string never closes.
std::size_t StringEnd(std::string_view body, std::size_t open) {
    for (std::size_t i = open + 1; i < body.size(); ++i) {
        if (body[i] == '\\') {
            ++i;
        } else if (body[i] == '"') {
            return i + 1;
        }
    }
    return body.size();
}

// A key may be written with escapes ("SDKValidation\u0054oken") and still
// name the token once decoded.
bool NamesToken(std::string_view literal) {
    if (literal.find('\\') == std::string_view::npos) {
        return literal.size() == kTokenKey.size() + 2 &&
               literal.substr(1, kTokenKey.size()) == kTokenKey;
    }
    const auto decoded = nlohmann::json::parse(literal, nullptr, false);
    return decoded.is_string() && decoded.get_ref<const std::string&>() == kTokenKey;
}

std::vector<Span> TokenValues(std::string_view body) {
    std::vector<Span> spans;
    std::size_t at = 0;
    while (at < body.size()) {
        if (body[at] != '"') {
            ++at;
            continue;
        }
        const std::size_t end = StringEnd(body, at);
        const std::size_t colon = SkipSpace(body, end);
        if (colon >= body.size() || body[colon] != ':' || !NamesToken(body.substr(at, end - at))) {
            at = end;
            continue;
        }
        const std::size_t value = SkipSpace(body, colon + 1);
        const bool is_string = value < body.size() && body[value] == '"';
        std::size_t value_end =
            is_string ? StringEnd(body, value) : body.find_first_of(",}\n", value);
        if (value_end == std::string_view::npos) {
            value_end = body.size();
        }
        spans.push_back({value, value_end, is_string});
        at = value_end;
    }
    return spans;
}

std::optional<std::size_t> NumberAfter(std::string_view text, std::string_view label) {
    const std::size_t at = text.find(label);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t number = 0;
    std::size_t digits = 0;
    for (std::size_t i = at + label.size(); i < text.size() && text[i] >= '0' && text[i] <= '9';
         ++i, ++digits) {
        number = number * 10 + static_cast<std::size_t>(text[i] - '0');
    }
    return digits > 0 ? std::optional<std::size_t>(number) : std::nullopt;
}

// The body offset of the byte a parse error names as "at line L, column C"
// (bytes of the line, from 1), or the body's end for an error at its end.
std::optional<std::size_t> ErrorOffset(std::string_view body, std::string_view reason) {
    const auto line = NumberAfter(reason, "at line ");
    const auto column = NumberAfter(reason, ", column ");
    if (!line || !column || *line == 0 || *column == 0) {
        return std::nullopt;
    }
    std::size_t line_start = 0;
    for (std::size_t n = 1; n < *line; ++n) {
        line_start = body.find('\n', line_start);
        if (line_start == std::string_view::npos) {
            return std::nullopt;
        }
        ++line_start;
    }
    return std::min(line_start + *column - 1, body.size());
}

}  // namespace

std::string RedactTokenInBody(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    std::size_t copied = 0;
    for (const Span& span : TokenValues(body)) {
        if (!span.Secret()) {
            continue;
        }
        out.append(body.substr(copied, span.begin - copied));
        if (span.is_string) {
            const bool closed = span.end - span.begin >= 2 && body[span.end - 1] == '"';
            out += '"';
            out.append(kRedacted);
            out += closed ? "\"" : "";
        } else {
            out.append(kRedacted);
        }
        copied = span.end;
    }
    out.append(body.substr(copied));
    return out;
}

std::string RedactTokenInReason(std::string_view body, std::string_view reason) {
    constexpr std::string_view kExcerpt = "last read: '";
    const std::size_t excerpt = reason.find(kExcerpt);
    if (excerpt == std::string_view::npos) {
        return std::string(reason);
    }
    // The excerpt ends at the failing byte and shows each body byte as one
    // character or more, so it covers at most this many bytes before it.
    const std::size_t shown = reason.size() - excerpt - kExcerpt.size();
    const std::optional<std::size_t> offset = ErrorOffset(body, reason);
    bool reaches_token = false;
    for (const Span& span : TokenValues(body)) {
        const bool overlaps = !offset || (span.begin <= *offset &&
                                          (*offset + 1 < shown || *offset + 1 - shown < span.end));
        reaches_token = reaches_token || (span.Secret() && overlaps);
    }
    if (!reaches_token) {
        return std::string(reason);
    }
    return std::string(reason.substr(0, excerpt)) + "last read: " + std::string(kRedacted);
}

}  // namespace hlx_tools
