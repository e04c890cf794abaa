// Credentials verified lately, so that a page's polls cost no bcrypt check.
// Each is kept as an HMAC-SHA-256 under a key drawn at random when the
// cache is made: never the password, and nothing that outlives the process
// or can be checked against a guess without the key.
#ifndef HLX_SERVICE_CREDENTIAL_CACHE_H
#define HLX_SERVICE_CREDENTIAL_CACHE_H

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>

namespace hlx_service {

class CredentialCache {
  public:
    explicit CredentialCache(std::int64_t keep_ms);

    bool Knows(std::string_view credential, std::int64_t now_ms);
    void Remember(std::string_view credential, std::int64_t now_ms);
    void Forget();  // every credential, e.g. when the users change

  private:
    using Digest = std::array<unsigned char, 32>;
    Digest DigestOf(std::string_view credential) const;

    const std::int64_t keep_ms_;
    std::array<unsigned char, 32> key_{};
    std::mutex mutex_;
    std::map<Digest, std::int64_t> until_ms_;  // digest -> when it is forgotten
};

}  // namespace hlx_service

#endif
