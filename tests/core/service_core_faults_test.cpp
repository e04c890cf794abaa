// Releasing the cipher handles when the platform reports failure, through the
// fault-injecting AES backend.
#include <gtest/gtest.h>

#include <string>

#include "core/service_core.h"
#include "support/aes_faults.h"
#include "support/config_folder.h"
#include "support/stdout_capture.h"

namespace {

using hlx_test::AesFaults;
using hlx_test::Faults;

constexpr HLX::aes::Status kFailure = -1073741823;

class ServiceCoreFaultsTest : public testing::Test {
  protected:
    void TearDown() override { Faults() = AesFaults{}; }
    const std::string folder_ = hlx_test::FreshFolder("core-faults");
};

// Each failed release prints its line, provider first; Reset goes on and
// forgets the handle all the same, so a second Reset prints nothing.
TEST_F(ServiceCoreFaultsTest, FailedReleasesPrintTheirLinesOnce) {
    const struct {
        HLX::aes::Status close;
        HLX::aes::Status destroy;
        const char* lines;
    } cases[] = {
        {0, 0, ""},
        {kFailure, 0, "Failed to release the crypt provider handle\n"},
        {0, kFailure, "CryptDestroyKey failed\n"},
        {kFailure, kFailure,
         "Failed to release the crypt provider handle\nCryptDestroyKey failed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Faults() = AesFaults{};
        Faults().closeProvider = c.close;
        Faults().destroyKey = c.destroy;
        HLX::ServiceCore core(HLX::ServiceCore::kCipherMode, folder_);
        ASSERT_EQ(hlx_test::StdoutOf([&] { core.SetUpCipher(); }), "");

        EXPECT_EQ(hlx_test::StdoutOf([&] { core.Reset(); }), c.lines);
        EXPECT_EQ(core.algorithmProvider, nullptr);
        EXPECT_EQ(core.cipherKey, nullptr);
        EXPECT_FALSE(core.sdkServer.empty());
        EXPECT_EQ(hlx_test::StdoutOf([&] { core.Reset(); }), "");
        EXPECT_EQ(Faults().providersClosed, 1);
        EXPECT_EQ(Faults().keysDestroyed, 1);
    }
}

// A set-up that opened the provider but made no key: destruction closes the
// provider, destroys nothing and prints nothing more.
TEST_F(ServiceCoreFaultsTest, ProviderWithoutKeyIsClosedSilently) {
    Faults().generateKey = kFailure;
    const std::string lines = hlx_test::StdoutOf([&] {
        HLX::ServiceCore core(HLX::ServiceCore::kCipherMode, folder_);
        core.SetUpCipher();
    });
    EXPECT_EQ(lines, "BCryptGenerateSymmetricKey failed\n");
    EXPECT_EQ(Faults().providersClosed, 1);
    EXPECT_EQ(Faults().keysDestroyed, 0);
}

}  // namespace
