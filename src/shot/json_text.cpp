#include "shot/json_text.h"

#include <charconv>
#include <cmath>
#include <cstddef>

namespace HLX {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendUnicodeEscape(ByteString& out, unsigned char byte) {
    out += "\\u00";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence (RFC 3629: no overlong form,
// no surrogate, nothing above U+10FFFF) that starts at `at`, or 0 when none
// starts there.
std::size_t Utf8SequenceLength(const ByteString& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return 1;
    }
    // The range of the second byte narrows for E0, ED, F0 and F4, which is
    // what rules out overlong forms, surrogates and code points past U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - at < length) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) {
            return 0;
        }
    }
    return length;
}

}  // namespace

void AppendJsonEscaped(ByteString& out, const ByteString& value) {
    for (std::size_t i = 0; i < value.size();) {
        const char c = value[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            // A JSON text must be UTF-8: a byte that is not part of a valid
            // sequence is written as the code point of the same number.
            const std::size_t length = Utf8SequenceLength(value, i);
            if (length == 0) {
                AppendUnicodeEscape(out, byte);
                ++i;
            } else {
                out.append(value, i, length);
                i += length;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    AppendUnicodeEscape(out, byte);
                } else {
                    out += c;
                }
        }
        ++i;
    }
}

ByteString FormatReal(double value) {
    // Spelled out rather than left to to_chars so that the texts match
    // glibc's printf on every platform.
    if (std::isnan(value)) {
        return std::signbit(value) ? "-nan" : "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // to_chars never consults the locale and rounds exactly, like "%f" in the
    // classic locale. The widest double needs 309 integer digits.
    char text[330];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return ByteString(text, result.ptr);
}

ByteString FormatUnsigned(std::uint32_t value) {
    char text[10];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return ByteString(text, result.ptr);
}

}  // namespace HLX
