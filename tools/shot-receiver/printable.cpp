/*
 * Escapes request text for one terminal line: control bytes and DEL become \xNN in lowercase hex,
 * quotation marks and backslashes get a backslash, and Quoted wraps the result in quotation marks.
 */
#include "printable.h"

namespace hlx_tools {

std::string Printable(std::string_view text, std::size_t max_bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    // The cut is judged on the whole text, so a text of exactly max_bytes bytes is kept whole with
    // no "..." after it.
    const bool cut = text.size() > max_bytes;
    std::string out;
    for (const char c : text.substr(0, max_bytes)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
    }
    if (cut) {
        out += "...";
    }
    return out;
}

std::string Quoted(std::string_view text) {
    return '"' + Printable(text) + '"';
}

}  // namespace hlx_tools
