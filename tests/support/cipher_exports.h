// The cipher exports behind plain functions, so that tests can hold them as
// function pointers: MinGW cannot take the address of DecryptRMX, whose
// symbol is its decorated MSVC name.
#ifndef HLX_TESTS_SUPPORT_CIPHER_EXPORTS_H
#define HLX_TESTS_SUPPORT_CIPHER_EXPORTS_H

#include "hlx/exports.h"

namespace hlx_test {

using CipherExport = void (*)(void*, uint32_t*, void*, uint32_t*);

inline void Encrypt(void* in, uint32_t* inLength, void* out, uint32_t* outLength) {
    EncryptRMX(in, inLength, out, outLength);
}

inline void Decrypt(void* in, uint32_t* inLength, void* out, uint32_t* outLength) {
    DecryptRMX(in, inLength, out, outLength);
}

}  // namespace hlx_test

#endif
