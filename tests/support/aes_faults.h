// A fault-injecting AES backend for tests: linked in place of hlx_aes, it
// makes chosen platform calls fail with chosen statuses. It transforms
// nothing (its "ciphertext" is the input); only failures are its business.
#ifndef HLX_TESTS_SUPPORT_AES_FAULTS_H
#define HLX_TESTS_SUPPORT_AES_FAULTS_H

#include "crypto/aes_backend.h"

namespace hlx_test {

// The status each backend call returns (0: success), and what was released.
struct AesFaults {
    HLX::aes::Status openProvider = 0;
    bool nullProvider = false;  // the open succeeds but gives no handle
    HLX::aes::Status objectLength = 0;
    HLX::aes::Status blockLength = 0;
    HLX::aes::Status chainingMode = 0;
    HLX::aes::Status generateKey = 0;
    HLX::aes::Status encryptSize = 0;
    HLX::aes::Status encrypt = 0;
    HLX::aes::Status decryptSize = 0;
    HLX::aes::Status decrypt = 0;
    HLX::aes::Status destroyKey = 0;
    HLX::aes::Status closeProvider = 0;

    int providersClosed = 0;
    int keysDestroyed = 0;
};

// The backend's settings; a test sets them and resets them (= AesFaults{}).
AesFaults& Faults();

// The status CNG gives for a call on a missing key.
inline constexpr HLX::aes::Status kInvalidHandle = -1073741816;

}  // namespace hlx_test

#endif
