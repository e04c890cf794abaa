/*
 * Turns hexadecimal text into bytes, pairing characters in order with DigitValue giving each one's
 * value, so an odd trailing character is never read.
 */
#include "crypto/hex_text.h"

namespace HLX {

namespace {

unsigned DigitValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return static_cast<unsigned>(digit - '0');
    }
    if (digit >= 'A' && digit <= 'E') {
        return static_cast<unsigned>(digit - 'A' + 10);
    }
    if (digit >= 'a' && digit <= 'e') {
        return static_cast<unsigned>(digit - 'a' + 10);
    }
    return 15;
}

}  // namespace

ByteString DecodeHexText(const ByteString& text) {
    ByteString bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        // Example: "3f" gives 3 << 4 | 15, the byte 0x3F.
        bytes.push_back(static_cast<char>(DigitValue(text[i]) << 4 | DigitValue(text[i + 1])));
    }
    return bytes;
}

}  // namespace HLX
