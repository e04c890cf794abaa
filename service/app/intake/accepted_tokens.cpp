#include "accepted_tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace hlx_service {

namespace {

AcceptedTokens::Digest Sha256(std::string_view text) {
    AcceptedTokens::Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        throw std::runtime_error("SHA-256 failed");
    }
    return digest;
}

std::string_view Trimmed(std::string_view line) {
    constexpr std::string_view kSpace = " \t\r";
    const std::size_t first = line.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

AcceptedTokens AcceptedTokens::FromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read the tokens file " + path);
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    AcceptedTokens tokens = FromText(text);
    if (tokens.size() == 0) {
        throw std::runtime_error("the tokens file " + path + " holds no token");
    }
    return tokens;
}

AcceptedTokens AcceptedTokens::FromText(std::string_view text) {
    AcceptedTokens tokens;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty()) {
            tokens.digests_.push_back(Sha256(line));
        }
    }
    return tokens;
}

bool AcceptedTokens::Accepts(std::string_view token) const {
    const Digest digest = Sha256(token);
    // Every digest is compared whole, with no early exit on a match.
    int matches = 0;
    for (const Digest& accepted : digests_) {
        matches |=
            static_cast<int>(CRYPTO_memcmp(digest.data(), accepted.data(), digest.size()) == 0);
    }
    return matches != 0;
}

}  // namespace hlx_service
