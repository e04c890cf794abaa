/*
 * Builds the page's Content-Security-Policy by hashing each inline script body into a 'sha256-'
 * source, and appends a policy with two fixed headers to an answer.
 */
#include "security_fields.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>

namespace hlx_service {

namespace {

std::string Sha256Base64(std::string_view text) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    // Base-64 of 32 bytes takes 4 * 11 = 44 characters; the extra byte holds the terminating zero
    // that EVP_EncodeBlock writes.
    std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> encoded{};
    const int length = EVP_EncodeBlock(encoded.data(), digest.data(), SHA256_DIGEST_LENGTH);
    return std::string(reinterpret_cast<const char*>(encoded.data()),
                       static_cast<std::size_t>(length));
}

}  // namespace

std::string PagePolicy(std::string_view page_html) {
    std::string scripts;
    for (std::size_t at = page_html.find("<script"); at != std::string_view::npos;
         at = page_html.find("<script", at)) {
        // The digest covers exactly the text between the opening tag's '>' and "</script>", so any
        // change there, whitespace included, changes the policy.
        const std::size_t open_end = page_html.find('>', at);
        const std::size_t close = page_html.find("</script>", open_end);
        // An unclosed tag ends the scan; scripts found before it are still listed.
        if (open_end == std::string_view::npos || close == std::string_view::npos) {
            break;
        }
        scripts +=
            " 'sha256-" + Sha256Base64(page_html.substr(open_end + 1, close - open_end - 1)) + "'";
        at = close;
    }
    // With no inline script found, script-src is 'none', so no script runs at all.
    return "default-src 'none'; script-src" + (scripts.empty() ? std::string(" 'none'") : scripts) +
           "; style-src 'unsafe-inline'; img-src 'self' data:; connect-src 'self'; "
           "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

void AddSecurityFields(HttpAnswer& answer, const std::string& policy) {
    answer.fields.emplace_back("Content-Security-Policy", policy);
    answer.fields.emplace_back("X-Content-Type-Options", "nosniff");
    answer.fields.emplace_back("Referrer-Policy", "no-referrer");
}

}  // namespace hlx_service
