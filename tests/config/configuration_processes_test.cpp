// Two processes with four threads each on the one built-in configuration
// file: in each, one thread keeps rewriting the file, naming one of two
// custom hosts in turn, while three keep resetting service cores. No reset
// may ever meet a file that another one is rewriting, so none takes the
// default host.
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
constexpr char kOtherHost[] = "other.shots.test";
constexpr int kThreads = 4;
constexpr int kResets = 500;

// Thread 0 rewrites the file kResets times, each time naming the other of
// the two hosts, so that every rewrite truncates it; threads 1 to 3 run
// kResets resets each. The number of resets that took neither host.
int ResetsWithOtherHosts() {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    threads.emplace_back([] {
        ServiceCore writer(ServiceCore::kUploadMode);
        for (int i = 0; i < kResets; ++i) {
            writer.sdkServer = i % 2 == 0 ? kOtherHost : kHost;
            writer.WriteConfiguration();
        }
    });
    for (int t = 1; t < kThreads; ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < kResets; ++i) {
                // Alternate the modes.
                ServiceCore core(static_cast<std::uint32_t>((t + i) % 2));
                core.Reset();
                if (core.sdkServer != kHost && core.sdkServer != kOtherHost) {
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
    const std::string file = hlx_test::ReadFile(hlx_test::ConfigPath(folder));
    EXPECT_TRUE(file == hlx_test::CanonicalFile(kHost) ||
                file == hlx_test::CanonicalFile(kOtherHost))
        << file;
}

}  // namespace
