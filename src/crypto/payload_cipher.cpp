// The payload cipher: AES-128-CBC under the built-in key and IV, on the
// platform's AES backend.
#include <algorithm>
#include <string>
#include <utility>

#include "core/diagnostic_line.h"
#include "core/service_core.h"
#include "crypto/aes_backend.h"

namespace HLX {

namespace {

constexpr std::uint32_t kIvLength = 16;

// Each transformation chains from a fresh copy of the stored IV, so every
// call starts from the same IV. The copy is never shorter than the length
// the backend is told it has.
ByteString WorkingIv(const ByteString& iv, std::uint32_t ivLength) {
    ByteString working = iv;
    if (working.size() < ivLength) {
        working.resize(ivLength, '\0');
    }
    return working;
}

unsigned char* IvBytes(ByteString& iv) {
    return reinterpret_cast<unsigned char*>(iv.data());
}

void WriteStatusLine(const char* text, aes::Status status) {
    WriteDiagnosticLine(text + std::to_string(status));
}

}  // namespace

// Block padding makes the output longer than the input; the result is cut
// back to the input's length, so the padding block never reaches the caller.
ByteString ServiceCore::EncryptPayload(const ByteString& plaintext) {
    ByteString workingIv = WorkingIv(iv, blockLength);
    const auto length = static_cast<std::uint32_t>(plaintext.size());
    std::uint32_t size = 0;
    aes::Status status = aes::Encrypt(cipherKey, plaintext.data(), length, IvBytes(workingIv),
                                      blockLength, nullptr, 0, size);
    if (aes::Failed(status)) {
        WriteStatusLine("BCryptEncrypt setup1 failed -- ", status);
        return {};
    }
    ByteString output(size, '\0');
    status = aes::Encrypt(cipherKey, plaintext.data(), length, IvBytes(workingIv), blockLength,
                          output.data(), size, size);
    if (aes::Failed(status)) {
        WriteStatusLine("BCryptEncrypt setup2 failed -- ", status);
        return {};
    }
    output.resize(std::min<std::size_t>(size, length));
    return output;
}

// No padding is removed: the result is as long as the input, which must be
// whole blocks.
ByteString ServiceCore::DecryptPayload(ByteString ciphertext) {
    ByteString working = std::move(ciphertext);
    ByteString workingIv = WorkingIv(iv, kIvLength);
    const auto length = static_cast<std::uint32_t>(working.size());
    std::uint32_t size = 0;
    if (aes::Failed(aes::Decrypt(cipherKey, working.data(), length, IvBytes(workingIv), kIvLength,
                                 nullptr, 0, size))) {
        WriteDiagnosticLine("BCryptDecrypt failed");
        return {};
    }
    // The platform decrypts in place when input and output are one buffer.
    working.resize(std::max(size, length), '\0');
    if (aes::Failed(aes::Decrypt(cipherKey, working.data(), length, IvBytes(workingIv), kIvLength,
                                 working.data(), size, size))) {
        WriteDiagnosticLine("BCryptDecrypt failed");
        return {};
    }
    working.resize(size);
    return working;
}

}  // namespace HLX
