#include "shot_body_parser.h"

#include <cstddef>
#include <cstdint>

namespace hlx_test {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The byte count of the UTF-8 sequence at `text[pos]` when it encodes a
// code point in the range its length may hold, outside the surrogates and up
// to U+10FFFF; 0 otherwise. Decodes first, then checks the value, so that it
// does not share the library's way of checking.
std::size_t ValidUtf8At(const std::string& text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t length = lead < 0x80         ? 1
                               : lead >> 5 == 0x6  ? 2
                               : lead >> 4 == 0xE  ? 3
                               : lead >> 3 == 0x1E ? 4
                                                   : 0;
    if (length == 0 || pos + length > text.size())
        return 0;
    std::uint32_t code = length == 1 ? lead : lead & (0xFFu >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if (next >> 6 != 0x2)
            return 0;
        code = code << 6 | (next & 0x3Fu);
    }
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

class Reader {
  public:
    explicit Reader(const std::string& text) : text_(text) {}

    bool Take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool AtEnd() const { return pos_ == text_.size(); }

    // A JSON string, quotation marks included.
    std::optional<std::string> String() {
        if (!Take('"'))
            return std::nullopt;
        std::string out;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"')
                return out;
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                const std::size_t length = ValidUtf8At(text_, pos_ - 1);
                if (length == 0)
                    return std::nullopt;
                out.append(text_, pos_ - 1, length);
                pos_ += length - 1;
                continue;
            }
            if (pos_ >= text_.size())
                return std::nullopt;
            const char e = text_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    if (pos_ + 4 > text_.size())
                        return std::nullopt;
                    int code = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int digit = HexDigit(text_[pos_++]);
                        if (digit < 0)
                            return std::nullopt;
                        code = code * 16 + digit;
                    }
                    if (code > 0xFF)
                        return std::nullopt;
                    out += static_cast<char>(code);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }

  private:
    const std::string& text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<Members> ParseShotBody(const std::string& body) {
    Reader reader(body);
    if (!reader.Take('{'))
        return std::nullopt;
    Members members;
    while (true) {
        std::optional<std::string> key = reader.String();
        if (!key || !reader.Take(':'))
            return std::nullopt;
        std::optional<std::string> value = reader.String();
        if (!value)
            return std::nullopt;
        members.emplace_back(std::move(*key), std::move(*value));
        if (reader.Take('}'))
            break;
        if (!reader.Take(',') || !reader.Take('\n'))
            return std::nullopt;
    }
    if (!reader.AtEnd())
        return std::nullopt;
    return members;
}

std::optional<std::string> Find(const Members& members, const std::string& key) {
    for (const auto& member : members) {
        if (member.first == key)
            return member.second;
    }
    return std::nullopt;
}

}  // namespace hlx_test
