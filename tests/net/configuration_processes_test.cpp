// Resets in two processes with four threads each, all on the one built-in
// configuration file that names a custom host: no reset may ever meet a
// file that another one is rewriting, so none takes the default host.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/service_core.h"
#include "support/child_process.h"
#include "support/config_folder.h"

namespace {

using HLX::ServiceCore;

constexpr char kHost[] = "custom.shots.test";
constexpr int kThreads = 4;
constexpr int kResets = 500;

// Runs kResets resets on each of kThreads threads; the number of resets that
// took another host than kHost.
int ResetsWithOtherHosts() {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < kResets; ++i) {
                // Alternate the modes, and objects reset once and twice.
                ServiceCore core(static_cast<std::uint32_t>((t + i) % 2));
                core.Reset();
                if (core.sdkServer != kHost) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return wrong.load();
}

// The second process: started by the test below, not run on its own.
TEST(ConfigurationProcesses, DISABLED_SecondProcess) {
    EXPECT_EQ(ResetsWithOtherHosts(), 0);
}

TEST(ConfigurationProcesses, NoResetEverTakesTheDefaultHost) {
    const std::string folder = hlx_test::BuiltInFolder();
    // Not canonical yet: the first reset rewrites it.
    hlx_test::WriteFile(folder, std::string("text first\r\n<sdkServer>") + kHost + "</sdkServer>");

    hlx_test::ChildProcess second({"--gtest_filter=ConfigurationProcesses.DISABLED_SecondProcess",
                                   "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(ResetsWithOtherHosts(), 0);
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_EQ(hlx_test::ReadFile(hlx_test::ConfigPath(folder)), hlx_test::CanonicalFile(kHost));
}

}  // namespace
