// AES backend on OpenSSL libcrypto (EVP). It reports the CNG status of each
// failure, so the payload cipher prints the same lines as on Windows.
//
// The provider handle is the fetched AES-128-CBC cipher. As with CNG, a key
// lives in the caller's key object: the key handle points at a KeyBlock
// stored there, and destroying the key wipes it.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "crypto/aes_backend.h"

namespace HLX::aes {

namespace {

// CNG status values for the failures this backend can meet.
constexpr Status kSuccess = 0;
constexpr Status kUnsuccessful = -1073741823;       // STATUS_UNSUCCESSFUL
constexpr Status kInvalidHandle = -1073741816;      // STATUS_INVALID_HANDLE
constexpr Status kInvalidParameter = -1073741811;   // STATUS_INVALID_PARAMETER
constexpr Status kNoMemory = -1073741801;           // STATUS_NO_MEMORY
constexpr Status kBufferTooSmall = -1073741789;     // STATUS_BUFFER_TOO_SMALL
constexpr Status kInvalidBufferSize = -1073741306;  // STATUS_INVALID_BUFFER_SIZE
constexpr Status kNotFound = -1073741275;           // STATUS_NOT_FOUND

constexpr std::uint32_t kBlockLength = 16;
constexpr std::uint32_t kKeyLength = 16;
constexpr std::uint32_t kKeyMagic = 0x4B534541;  // "AESK"

struct KeyBlock {
    std::uint32_t magic;
    const EVP_CIPHER* cipher;
    unsigned char secret[kKeyLength];
};

// Copies the key block behind `key` out; false when `key` names no live key.
bool ReadKey(const void* key, KeyBlock& block) {
    if (key == nullptr) {
        return false;
    }
    std::memcpy(&block, key, sizeof(block));
    return block.magic == kKeyMagic;
}

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// One CBC pass over the input; `iv` receives the chaining value afterwards,
// as CNG leaves it.
Status Transform(const KeyBlock& block, bool encrypt, const char* input, std::uint32_t inputLength,
                 unsigned char* iv, char* output) {
    const std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
    if (!context) {
        return kNoMemory;
    }
    if (EVP_CipherInit_ex2(context.get(), block.cipher, block.secret, iv, encrypt ? 1 : 0,
                           nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), encrypt ? 1 : 0) != 1) {
        return kUnsuccessful;
    }
    auto* out = reinterpret_cast<unsigned char*>(output);
    const auto* in = reinterpret_cast<const unsigned char*>(input);
    // EVP counts in int: feed large inputs in pieces.
    constexpr std::uint32_t kPiece = 1u << 30;
    for (std::uint32_t done = 0; done < inputLength;) {
        const std::uint32_t piece = std::min(inputLength - done, kPiece);
        int written = 0;
        if (EVP_CipherUpdate(context.get(), out, &written, in + done, static_cast<int>(piece)) !=
            1) {
            return kUnsuccessful;
        }
        out += written;
        done += piece;
    }
    int written = 0;
    if (EVP_CipherFinal_ex(context.get(), out, &written) != 1 ||
        EVP_CIPHER_CTX_get_updated_iv(context.get(), iv, kBlockLength) != 1) {
        return kUnsuccessful;
    }
    return kSuccess;
}

// The checks CNG makes before transforming, in its order.
Status Prepare(const void* key, KeyBlock& block, std::uint32_t ivLength, const char* output,
               std::uint32_t outputLength, std::uint32_t resultLength) {
    if (!ReadKey(key, block)) {
        return kInvalidHandle;
    }
    if (output == nullptr) {
        return kSuccess;
    }
    if (ivLength != kBlockLength) {
        return kInvalidParameter;
    }
    if (outputLength < resultLength) {
        return kBufferTooSmall;
    }
    return kSuccess;
}

}  // namespace

Status OpenProvider(void*& provider) {
    provider = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    return provider != nullptr ? kSuccess : kNotFound;
}

Status CloseProvider(void* provider) {
    if (provider == nullptr) {
        return kInvalidHandle;
    }
    EVP_CIPHER_free(static_cast<EVP_CIPHER*>(provider));
    return kSuccess;
}

Status GetObjectLength(void* provider, std::uint32_t& length) {
    if (provider == nullptr) {
        return kInvalidHandle;
    }
    length = sizeof(KeyBlock);
    return kSuccess;
}

Status GetBlockLength(void* provider, std::uint32_t& length) {
    if (provider == nullptr) {
        return kInvalidHandle;
    }
    length = kBlockLength;
    return kSuccess;
}

// The provider was fetched as AES-128-CBC, so CBC is the only mode there is.
Status SetChainingModeCbc(void* provider) {
    return provider != nullptr ? kSuccess : kInvalidHandle;
}

Status GenerateKey(void* provider, void*& key, ByteString& keyObject, const ByteString& secret) {
    key = nullptr;
    if (provider == nullptr) {
        return kInvalidHandle;
    }
    if (secret.size() != kKeyLength) {
        return kInvalidParameter;
    }
    if (keyObject.size() < sizeof(KeyBlock)) {
        return kBufferTooSmall;
    }
    KeyBlock block{kKeyMagic, static_cast<const EVP_CIPHER*>(provider), {}};
    std::memcpy(block.secret, secret.data(), kKeyLength);
    std::memcpy(keyObject.data(), &block, sizeof(block));
    OPENSSL_cleanse(&block, sizeof(block));
    key = keyObject.data();
    return kSuccess;
}

Status DestroyKey(void* key) {
    KeyBlock block;
    if (!ReadKey(key, block)) {
        return kInvalidHandle;
    }
    OPENSSL_cleanse(&block, sizeof(block));
    OPENSSL_cleanse(key, sizeof(block));
    return kSuccess;
}

Status Encrypt(void* key, const char* input, std::uint32_t inputLength, unsigned char* iv,
               std::uint32_t ivLength, char* output, std::uint32_t outputLength,
               std::uint32_t& resultLength) {
    // Block padding always adds something: a whole block when the input is whole blocks.
    const std::uint64_t padded = (std::uint64_t{inputLength} / kBlockLength + 1) * kBlockLength;
    if (padded > UINT32_MAX) {
        return kInvalidParameter;
    }
    resultLength = static_cast<std::uint32_t>(padded);
    KeyBlock block;
    const Status status = Prepare(key, block, ivLength, output, outputLength, resultLength);
    if (Failed(status) || output == nullptr) {
        return status;
    }
    return Transform(block, true, input, inputLength, iv, output);
}

Status Decrypt(void* key, const char* input, std::uint32_t inputLength, unsigned char* iv,
               std::uint32_t ivLength, char* output, std::uint32_t outputLength,
               std::uint32_t& resultLength) {
    resultLength = inputLength;
    KeyBlock block;
    if (!ReadKey(key, block)) {
        return kInvalidHandle;
    }
    if (inputLength % kBlockLength != 0) {
        return kInvalidBufferSize;
    }
    const Status status = Prepare(key, block, ivLength, output, outputLength, resultLength);
    if (Failed(status) || output == nullptr) {
        return status;
    }
    return Transform(block, false, input, inputLength, iv, output);
}

}  // namespace HLX::aes
