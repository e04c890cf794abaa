// Failures of the platform's AES calls, through the fault-injecting backend:
// each prints its line, and after a failed set-up the transformation is
// still attempted and reports its own failure.
#include <gtest/gtest.h>

#include <string>

#include "support/aes_faults.h"
#include "support/cipher_exports.h"
#include "support/stdout_capture.h"

namespace {

using hlx_test::Decrypt;
using hlx_test::Encrypt;

using hlx_test::AesFaults;
using hlx_test::Faults;

constexpr HLX::aes::Status kFailure = -1073741823;  // STATUS_UNSUCCESSFUL

struct FaultCase {
    const char* name;
    void (*inject)(AesFaults&);
    const char* setUpLines;
};

const FaultCase kSetUpFaults[] = {
    {"open", [](AesFaults& f) { f.openProvider = kFailure; },
     "BCryptOpenAlgorithmProvider failed\n"},
    {"null provider", [](AesFaults& f) { f.nullProvider = true; }, "No provider\n"},
    {"object length", [](AesFaults& f) { f.objectLength = kFailure; },
     "**** Error returned by BCryptGetProperty\n\n"},
    {"block length", [](AesFaults& f) { f.blockLength = kFailure; },
     "**** Error returned by BCryptGetProperty\n\n"},
    {"chaining mode", [](AesFaults& f) { f.chainingMode = kFailure; },
     "**** Error returned by BCryptSetProperty\n\n"},
    {"key", [](AesFaults& f) { f.generateKey = kFailure; }, "BCryptGenerateSymmetricKey failed\n"},
};

struct Outcome {
    std::string lines;
    std::uint32_t length;
};

Outcome CallExport(hlx_test::CipherExport function) {
    char input[32] = "two blocks of sixteen bytes";
    char output[32] = {};
    std::uint32_t inLength = sizeof(input);
    Outcome outcome{"", sizeof(output)};
    outcome.lines =
        hlx_test::StdoutOf([&] { function(input, &inLength, output, &outcome.length); });
    return outcome;
}

class CipherFaultsTest : public testing::Test {
  protected:
    void TearDown() override { Faults() = AesFaults{}; }
};

TEST_F(CipherFaultsTest, SetUpFailureLineIsFollowedByTheTransformationsLine) {
    for (const FaultCase& c : kSetUpFaults) {
        SCOPED_TRACE(c.name);
        Faults() = AesFaults{};
        c.inject(Faults());
        const Outcome encrypted = CallExport(Encrypt);
        EXPECT_EQ(encrypted.lines,
                  std::string(c.setUpLines) + "BCryptEncrypt setup1 failed -- -1073741816\n");
        EXPECT_EQ(encrypted.length, 0u);
        const Outcome decrypted = CallExport(Decrypt);
        EXPECT_EQ(decrypted.lines, std::string(c.setUpLines) + "BCryptDecrypt failed\n");
        EXPECT_EQ(decrypted.length, 0u);
    }
}

TEST_F(CipherFaultsTest, TransformationFailuresGiveTheirLinesAndEmptyResults) {
    const struct {
        const char* name;
        void (*inject)(AesFaults&);
        hlx_test::CipherExport function;
        const char* lines;
    } cases[] = {
        {"encrypt size", [](AesFaults& f) { f.encryptSize = -1073741811; }, Encrypt,
         "BCryptEncrypt setup1 failed -- -1073741811\n"},
        {"encrypt", [](AesFaults& f) { f.encrypt = -1073741801; }, Encrypt,
         "BCryptEncrypt setup2 failed -- -1073741801\n"},
        {"decrypt size", [](AesFaults& f) { f.decryptSize = kFailure; }, Decrypt,
         "BCryptDecrypt failed\n"},
        {"decrypt", [](AesFaults& f) { f.decrypt = kFailure; }, Decrypt, "BCryptDecrypt failed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Faults() = AesFaults{};
        c.inject(Faults());
        const Outcome outcome = CallExport(c.function);
        EXPECT_EQ(outcome.lines, c.lines);
        EXPECT_EQ(outcome.length, 0u);
    }
}

TEST_F(CipherFaultsTest, WithoutFaultsNothingIsPrintedAndBothHandlesAreReleased) {
    const Outcome outcome = CallExport(Encrypt);
    EXPECT_EQ(outcome.lines, "");
    EXPECT_EQ(outcome.length, 32u);
    EXPECT_EQ(Faults().providersClosed, 1);
    EXPECT_EQ(Faults().keysDestroyed, 1);
}

}  // namespace
