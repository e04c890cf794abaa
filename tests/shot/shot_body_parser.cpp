#include "shot_body_parser.h"

#include <cstddef>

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
                out += c;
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
                    if (code > 0x7F)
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
