#include "read_tag.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>

namespace hlx_service {

namespace {

// Each part ends with a zero byte, so that no two sources run together.
void AddPart(std::string& text, std::string_view part) {
    text.append(part.data(), part.size());
    text += '\0';
}

// The opaque part of a tag, quotes included: "W/" taken off.
std::string_view Opaque(std::string_view tag) {
    return tag.substr(0, 2) == "W/" ? tag.substr(2) : tag;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::string ReadTag(const ReadSource& source) {
    std::string text;
    AddPart(text, source.path);
    if (source.query != nullptr) {
        for (const auto& [name, value] : *source.query) {
            AddPart(text, name);
            AddPart(text, value);
        }
    }
    text += '\1';  // the query ends here
    if (source.extra != nullptr) {
        for (const std::string& part : *source.extra) {
            AddPart(text, part);
        }
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr);
    // 128 bits of the digest are plenty to tell queries apart.
    std::array<char, 33> hex{};
    for (std::size_t i = 0; i < 16; ++i) {
        std::snprintf(&hex[2 * i], 3, "%02x", digest[i]);
    }
    std::array<char, 48> counts{};
    std::snprintf(counts.data(), counts.size(), "%llx-%llx-",
                  static_cast<unsigned long long>(source.epoch),
                  static_cast<unsigned long long>(source.mark));
    return std::string("W/\"") + counts.data() + hex.data() + "\"";
}

TagMatch MatchTag(std::string_view if_none_match, std::string_view tag) {
    // A list of tags, or "*"; anything else, or a list malformed anywhere,
    // matches nothing, so that the answer is read and sent whole.
    const std::string_view ours = Opaque(tag);
    bool named = false;
    bool any = false;
    bool after_tag = false;  // a tag ended: only a comma may follow
    std::size_t at = 0;
    while (at < if_none_match.size()) {
        const char c = if_none_match[at];
        if (IsSpace(c) || c == ',') {
            after_tag = after_tag && c != ',';
            ++at;
            continue;
        }
        if (after_tag) {
            return TagMatch::kNone;
        }
        if (c == '*') {
            any = true;
            after_tag = true;
            ++at;
            continue;
        }
        const std::string_view rest = if_none_match.substr(at);
        const std::size_t weak = rest.substr(0, 2) == "W/" ? 2 : 0;
        if (rest.size() <= weak || rest[weak] != '"') {
            return TagMatch::kNone;
        }
        const std::size_t close = rest.find('"', weak + 1);
        if (close == std::string_view::npos) {
            return TagMatch::kNone;
        }
        named = named || rest.substr(weak, close + 1 - weak) == ours;
        after_tag = true;
        at += close + 1;
    }
    return named ? TagMatch::kTag : any ? TagMatch::kAny : TagMatch::kNone;
}

}  // namespace hlx_service
