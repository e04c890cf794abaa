#include "support/aes_faults.h"

#include <cstring>

namespace hlx_test {

AesFaults& Faults() {
    static AesFaults faults;
    return faults;
}

}  // namespace hlx_test

namespace HLX::aes {

namespace {

using hlx_test::Faults;

int providerToken = 0;

Status Transform(void* key, Status sizeFault, Status fault, const char* input,
                 std::uint32_t inputLength, std::uint32_t resultLength, char* output,
                 std::uint32_t outputLength, std::uint32_t& reported) {
    if (key == nullptr) {
        return hlx_test::kInvalidHandle;
    }
    reported = resultLength;
    if (output == nullptr) {
        return sizeFault;
    }
    if (outputLength < resultLength) {
        return -1073741789;  // STATUS_BUFFER_TOO_SMALL
    }
    if (fault == 0) {
        std::memmove(output, input, inputLength);
    }
    return fault;
}

}  // namespace

Status OpenProvider(void*& provider) {
    if (Faults().openProvider != 0) {
        return Faults().openProvider;
    }
    provider = Faults().nullProvider ? nullptr : &providerToken;
    return 0;
}

Status CloseProvider(void*) {
    ++Faults().providersClosed;
    return Faults().closeProvider;
}

Status GetObjectLength(void*, std::uint32_t& length) {
    length = 32;
    return Faults().objectLength;
}

Status GetBlockLength(void*, std::uint32_t& length) {
    length = 16;
    return Faults().blockLength;
}

Status SetChainingModeCbc(void*) {
    return Faults().chainingMode;
}

Status GenerateKey(void*, void*& key, ByteString& keyObject, const ByteString&) {
    if (Faults().generateKey != 0) {
        return Faults().generateKey;
    }
    key = keyObject.data();
    return 0;
}

Status DestroyKey(void*) {
    ++Faults().keysDestroyed;
    return Faults().destroyKey;
}

Status Encrypt(void* key, const char* input, std::uint32_t inputLength, unsigned char*,
               std::uint32_t, char* output, std::uint32_t outputLength,
               std::uint32_t& resultLength) {
    return Transform(key, Faults().encryptSize, Faults().encrypt, input, inputLength,
                     (inputLength / 16 + 1) * 16, output, outputLength, resultLength);
}

Status Decrypt(void* key, const char* input, std::uint32_t inputLength, unsigned char*,
               std::uint32_t, char* output, std::uint32_t outputLength,
               std::uint32_t& resultLength) {
    return Transform(key, Faults().decryptSize, Faults().decrypt, input, inputLength, inputLength,
                     output, outputLength, resultLength);
}

}  // namespace HLX::aes
