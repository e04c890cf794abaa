/*
 * Keeps which credentials were accepted lately and until when, keyed by an HMAC-SHA-256 digest
 * under a key drawn per instance, so the map never holds the credential itself. Remember stores
 * now plus keep_ms, Knows is true only before that time, and Forget drops everything; all three
 * share one map under one mutex.
 */
#include "credential_cache.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <iterator>
#include <stdexcept>

namespace hlx_service {

namespace {

// A bound on memory whatever the users do: past it the expired go, and if
// none has, everything is checked afresh.
constexpr std::size_t kCredentialsKept = 1024;

}  // namespace

CredentialCache::CredentialCache(std::int64_t keep_ms) : keep_ms_(keep_ms) {
    // Digests made without a drawn key could be checked against guesses, so a failed draw ends
    // construction.
    if (RAND_bytes(key_.data(), static_cast<int>(key_.size())) != 1) {
        throw std::runtime_error("no random key for the credential cache");
    }
}

CredentialCache::Digest CredentialCache::DigestOf(std::string_view credential) const {
    Digest digest{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
         reinterpret_cast<const unsigned char*>(credential.data()), credential.size(),
         digest.data(), &length);
    return digest;
}

bool CredentialCache::Knows(std::string_view credential, std::int64_t now_ms) {
    const Digest digest = DigestOf(credential);
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = until_ms_.find(digest);
    if (found == until_ms_.end()) {
        return false;
    }
    // An entry ends at its stored time exactly: remembered at 1000 with keep_ms 300000, it is
    // known at 300999 and erased at 301000.
    if (found->second <= now_ms) {
        until_ms_.erase(found);
        return false;
    }
    return true;
}

void CredentialCache::Remember(std::string_view credential, std::int64_t now_ms) {
    const Digest digest = DigestOf(credential);
    const std::lock_guard<std::mutex> lock(mutex_);
    // When full, expired entries are swept first; if 1024 are still live the map is cleared, and
    // those credentials are simply bcrypt-checked again.
    if (until_ms_.size() >= kCredentialsKept) {
        for (auto it = until_ms_.begin(); it != until_ms_.end();) {
            it = it->second <= now_ms ? until_ms_.erase(it) : std::next(it);
        }
        if (until_ms_.size() >= kCredentialsKept) {
            until_ms_.clear();
        }
    }
    until_ms_[digest] = now_ms + keep_ms_;
}

void CredentialCache::Forget() {
    const std::lock_guard<std::mutex> lock(mutex_);
    until_ms_.clear();
}

}  // namespace hlx_service
