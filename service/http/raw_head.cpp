#include "raw_head.h"

#include <boost/beast/core/string.hpp>

namespace hlx_service {

namespace {

boost::beast::string_view Beast(std::string_view text) {
    return {text.data(), text.size()};
}

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t';
}

// Where the head ends: just before the empty line's CRLF, or the end.
std::string_view HeadPart(std::string_view raw) {
    const std::size_t end = raw.find("\r\n\r\n");
    return end == std::string_view::npos ? raw : raw.substr(0, end + 2);
}

}  // namespace

std::vector<std::string_view> HeadLines(std::string_view raw) {
    const std::string_view head = HeadPart(raw);
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < head.size()) {
        const std::size_t end = head.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(head.substr(start));
            break;
        }
        lines.push_back(head.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

bool HasBareLineFeed(std::string_view raw) {
    const std::string_view head = HeadPart(raw);
    for (std::size_t lf = head.find('\n'); lf != std::string_view::npos;
         lf = head.find('\n', lf + 1)) {
        if (lf == 0 || head[lf - 1] != '\r') {
            return true;
        }
    }
    return false;
}

std::string_view FieldName(std::string_view line) {
    const std::size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
}

std::string_view FieldValue(std::string_view line) {
    const std::size_t colon = line.find(':');
    std::string_view value = colon == std::string_view::npos ? line : line.substr(colon + 1);
    while (!value.empty() && IsWhiteSpace(value.front())) {
        value.remove_prefix(1);
    }
    while (!value.empty() && IsWhiteSpace(value.back())) {
        value.remove_suffix(1);
    }
    return value;
}

std::vector<std::string_view> FieldValues(const std::vector<std::string_view>& lines,
                                          std::string_view name) {
    std::vector<std::string_view> values;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (boost::beast::iequals(Beast(FieldName(lines[i])), Beast(name))) {
            values.push_back(FieldValue(lines[i]));
        }
    }
    return values;
}

}  // namespace hlx_service
