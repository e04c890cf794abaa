// AES backend on Windows CNG (bcrypt).
#include <windows.h>

#include <bcrypt.h>

#include "crypto/aes_backend.h"

namespace HLX::aes {

namespace {

Status GetLengthProperty(void* provider, const wchar_t* property, std::uint32_t& length) {
    DWORD value = 0;
    ULONG written = 0;
    const NTSTATUS status =
        BCryptGetProperty(static_cast<BCRYPT_ALG_HANDLE>(provider), property,
                          reinterpret_cast<PUCHAR>(&value), sizeof(value), &written, 0);
    length = value;
    return status;
}

PUCHAR Bytes(const char* data) {
    return reinterpret_cast<PUCHAR>(const_cast<char*>(data));
}

}  // namespace

Status OpenProvider(void*& provider) {
    BCRYPT_ALG_HANDLE handle = nullptr;
    const NTSTATUS status = BCryptOpenAlgorithmProvider(&handle, BCRYPT_AES_ALGORITHM, nullptr, 0);
    provider = handle;
    return status;
}

Status CloseProvider(void* provider) {
    return BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(provider), 0);
}

Status GetObjectLength(void* provider, std::uint32_t& length) {
    return GetLengthProperty(provider, BCRYPT_OBJECT_LENGTH, length);
}

Status GetBlockLength(void* provider, std::uint32_t& length) {
    return GetLengthProperty(provider, BCRYPT_BLOCK_LENGTH, length);
}

Status SetChainingModeCbc(void* provider) {
    // The value goes with its terminating zero: 15 UTF-16 characters and 0, 32 bytes.
    static_assert(sizeof(BCRYPT_CHAIN_MODE_CBC) == 32, "UTF-16 text of 16 units");
    return BCryptSetProperty(static_cast<BCRYPT_ALG_HANDLE>(provider), BCRYPT_CHAINING_MODE,
                             reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                             sizeof(BCRYPT_CHAIN_MODE_CBC), 0);
}

Status GenerateKey(void* provider, void*& key, ByteString& keyObject, const ByteString& secret) {
    BCRYPT_KEY_HANDLE handle = nullptr;
    const NTSTATUS status =
        BCryptGenerateSymmetricKey(static_cast<BCRYPT_ALG_HANDLE>(provider), &handle,
                                   Bytes(keyObject.data()), static_cast<ULONG>(keyObject.size()),
                                   Bytes(secret.data()), static_cast<ULONG>(secret.size()), 0);
    key = handle;
    return status;
}

Status DestroyKey(void* key) {
    return BCryptDestroyKey(static_cast<BCRYPT_KEY_HANDLE>(key));
}

Status Encrypt(void* key, const char* input, std::uint32_t inputLength, unsigned char* iv,
               std::uint32_t ivLength, char* output, std::uint32_t outputLength,
               std::uint32_t& resultLength) {
    ULONG result = 0;
    const NTSTATUS status = BCryptEncrypt(
        static_cast<BCRYPT_KEY_HANDLE>(key), Bytes(input), inputLength, nullptr, iv, ivLength,
        reinterpret_cast<PUCHAR>(output), outputLength, &result, BCRYPT_BLOCK_PADDING);
    resultLength = result;
    return status;
}

Status Decrypt(void* key, const char* input, std::uint32_t inputLength, unsigned char* iv,
               std::uint32_t ivLength, char* output, std::uint32_t outputLength,
               std::uint32_t& resultLength) {
    ULONG result = 0;
    const NTSTATUS status =
        BCryptDecrypt(static_cast<BCRYPT_KEY_HANDLE>(key), Bytes(input), inputLength, nullptr, iv,
                      ivLength, reinterpret_cast<PUCHAR>(output), outputLength, &result, 0);
    resultLength = result;
    return status;
}

}  // namespace HLX::aes
