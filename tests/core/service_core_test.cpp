// HLX::ServiceCore on the real platform layer: construction, Reset and
// destruction in both modes.
#include <gtest/gtest.h>

#include <string>

#include "core/service_core.h"
#include "support/config_folder.h"
#include "support/stdout_capture.h"

namespace {

using HLX::ServiceCore;

class ServiceCoreTest : public testing::TestWithParam<std::uint32_t> {
  protected:
    const std::string folder_ = hlx_test::FreshFolder("core-test");
};

TEST_P(ServiceCoreTest, ConstructionReadsNothingAndOpensNothing) {
    hlx_test::WriteFile(folder_, hlx_test::CanonicalFile("shots.test"));
    const std::string lines = hlx_test::StdoutOf([&] {
        ServiceCore core(GetParam(), folder_);
        EXPECT_EQ(core.mode, GetParam());
        EXPECT_TRUE(core.sdkServer.empty());
        EXPECT_EQ(core.algorithmProvider, nullptr);
        EXPECT_EQ(core.cipherKey, nullptr);
        EXPECT_EQ(core.internetHandle, nullptr);
        EXPECT_EQ(core.connectionHandle, nullptr);
    });
    EXPECT_EQ(lines, "");
}

// Destroying a fresh object prints nothing and rewrites the file in its
// canonical form.
TEST_P(ServiceCoreTest, FreshObjectDestroyedAtOnceRewritesTheFileSilently) {
    hlx_test::WriteFile(folder_, "\r\n  <sdkServer>shots.test</sdkServer>\r\nmore text\r\n");
    const std::string lines = hlx_test::StdoutOf([&] { ServiceCore core(GetParam(), folder_); });
    EXPECT_EQ(lines, "");
    EXPECT_EQ(hlx_test::ReadFile(hlx_test::ConfigPath(folder_)),
              hlx_test::CanonicalFile("shots.test"));
}

TEST_P(ServiceCoreTest, ResetLoadsAHostEmptiesCipherFieldsAndForgetsInternetHandles) {
    ServiceCore core(GetParam(), folder_);
    int session = 0;
    int connection = 0;
    core.internetHandle = &session;  // not real handles: Reset must not close them
    core.connectionHandle = &connection;
    core.keyObject = "stale";
    core.iv = "stale";
    core.blockLength = 16;

    EXPECT_EQ(hlx_test::StdoutOf([&] { core.Reset(); }), "");
    EXPECT_EQ(core.sdkServer, HLX::settings::kDefaultShotServer);
    EXPECT_EQ(core.internetHandle, nullptr);
    EXPECT_EQ(core.connectionHandle, nullptr);
    EXPECT_TRUE(core.keyObject.empty());
    EXPECT_TRUE(core.iv.empty());
    EXPECT_EQ(core.blockLength, 0u);
    EXPECT_EQ(core.mode, GetParam());
    EXPECT_EQ(hlx_test::ReadFile(hlx_test::ConfigPath(folder_)),
              hlx_test::CanonicalFile(HLX::settings::kDefaultShotServer));
}

// A set-up cipher is released by the first Reset; the second has nothing to
// release and prints nothing either.
TEST_P(ServiceCoreTest, ResetReleasesTheCipherOnceAndSilently) {
    ServiceCore core(GetParam(), folder_);
    std::string lines = hlx_test::StdoutOf([&] { core.SetUpCipher(); });
    ASSERT_NE(core.cipherKey, nullptr) << lines;
    lines += hlx_test::StdoutOf([&] {
        core.Reset();
        core.Reset();
    });
    EXPECT_EQ(lines, "");
    EXPECT_EQ(core.algorithmProvider, nullptr);
    EXPECT_EQ(core.cipherKey, nullptr);
}

// Even where nothing can be written, a Reset leaves a host in force.
TEST_P(ServiceCoreTest, HostIsNeverEmptyAfterReset) {
    const std::string unreachable = folder_ + "missing" + folder_.back();
    ServiceCore core(GetParam(), unreachable);
    core.Reset();
    EXPECT_EQ(core.sdkServer, HLX::settings::kDefaultShotServer);
    EXPECT_FALSE(hlx_test::Exists(unreachable));
}

INSTANTIATE_TEST_SUITE_P(BothModes, ServiceCoreTest,
                         testing::Values(ServiceCore::kUploadMode, ServiceCore::kCipherMode));

}  // namespace
