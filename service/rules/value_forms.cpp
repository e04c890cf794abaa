#include "value_forms.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace hlx_tools {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// Digits as "%u" writes them: a lone "0" or no leading zero, at most max.
bool IsUnsignedText(std::string_view text, std::uint64_t max) {
    if (!AllDigits(text) || (text.size() > 1 && text.front() == '0') || text.size() > 10) {
        return false;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value <= max;
}

}  // namespace

bool IsRealText(std::string_view text) {
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    if (text == "inf" || text == "nan") {
        return true;
    }
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) {
        return false;
    }
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = text.substr(point + 1);
    return AllDigits(whole) && (whole.size() == 1 || whole.front() != '0') &&
           fraction.size() == 6 && AllDigits(fraction);
}

bool IsAlgorithmText(std::string_view text) {
    return IsUnsignedText(text, 254);
}

bool IsVersionText(std::string_view text) {
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        const bool last = part == 3;
        if (last != (dot == std::string_view::npos)) {
            return false;
        }
        if (!IsUnsignedText(text.substr(0, dot), UINT32_MAX)) {
            return false;
        }
        text = last ? std::string_view() : text.substr(dot + 1);
    }
    return true;
}

}  // namespace hlx_tools
