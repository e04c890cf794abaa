#include "shot/json_text.h"

#include <charconv>
#include <cmath>

namespace HLX {

void AppendJsonEscaped(ByteString& out, const ByteString& value) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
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
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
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
