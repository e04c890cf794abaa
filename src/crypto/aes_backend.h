// The AES operations the payload cipher needs from the platform: one backend
// per platform (aes_bcrypt.cpp on Windows, aes_openssl.cpp elsewhere), picked
// by CMake. Each call reports a CNG status (negative on failure); backends
// that are not CNG report the status CNG gives for the same failure, so the
// diagnostic lines read the same everywhere.
#ifndef HLX_CRYPTO_AES_BACKEND_H
#define HLX_CRYPTO_AES_BACKEND_H

#include <cstdint>

#include "base/byte_string.h"

namespace HLX::aes {

using Status = std::int32_t;

inline bool Failed(Status status) {
    return status < 0;
}

// Opens the AES provider (default implementation) into `provider`.
Status OpenProvider(void*& provider);
Status CloseProvider(void* provider);

// The provider properties "ObjectLength" and "BlockLength".
Status GetObjectLength(void* provider, std::uint32_t& length);
Status GetBlockLength(void* provider, std::uint32_t& length);

// Sets the provider's chaining mode to CBC.
Status SetChainingModeCbc(void* provider);

// Makes a key from `secret` into `key`; the key lives in all of `keyObject`,
// which must stay alive and unmoved until the key is destroyed.
Status GenerateKey(void* provider, void*& key, ByteString& keyObject, const ByteString& secret);
Status DestroyKey(void* key);

// One CBC transformation of `inputLength` bytes. With `output` null only the
// size the output needs is reported in `resultLength`. `iv` holds `ivLength`
// bytes and may be updated. Encrypt adds block padding; Decrypt handles no
// padding, so its input must be a whole number of blocks. `output` may be
// `input` (in place).
Status Encrypt(void* key, const char* input, std::uint32_t inputLength, unsigned char* iv,
               std::uint32_t ivLength, char* output, std::uint32_t outputLength,
               std::uint32_t& resultLength);
Status Decrypt(void* key, const char* input, std::uint32_t inputLength, unsigned char* iv,
               std::uint32_t ivLength, char* output, std::uint32_t outputLength,
               std::uint32_t& resultLength);

}  // namespace HLX::aes

#endif
