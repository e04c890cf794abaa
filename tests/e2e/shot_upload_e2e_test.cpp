// The built library, loaded at run time as a host loads it, posting shots to
// a recording server after the real 10 and 15 second waits. Each case runs
// as a test of its own (in parallel), with its own address and its own
// configuration file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config_folder.h"
#include "recording_server.h"
#include "sdk_exports.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct HostDevice {
    char type[5] = "LM-2";
    char serial[11] = "LM2-000123";
    char hardware[5] = "HW-B";
};

template <typename Send, typename Record>
void Call(Send send, const Record& record, HostDevice& d) {
    send(&record, d.type, 4, d.serial, 10, d.hardware, 4, 0x01020304u, 7);
}

bool Contains(const std::string& body, const std::string& text) {
    return body.find(text) != std::string::npos;
}

class ShotUploadE2E : public testing::Test {
  protected:
    void Serve(const char* address) {
        server_.emplace(address, hlx_test::Answer{200, {"ok"}});
        hlx_test::NameShotServer(address);
    }
    // The one request the library posted, checked to arrive `delay` after
    // `opened` (with room for a loaded machine).
    std::string OnePost(Clock::time_point opened, std::chrono::seconds delay) {
        EXPECT_TRUE(server_->WaitForRequests(1, delay + 15s));
        const auto requests = server_->Requests();
        if (requests.empty()) {
            return {};
        }
        const auto after = requests[0].answered - opened;
        EXPECT_GE(after, delay);
        EXPECT_LT(after, delay + 5s);
        // The post names the library's agent and the body's type, once each.
        const std::vector<std::string> headers = hlx_test::HeaderLines(requests[0].head);
        EXPECT_EQ(std::count(headers.begin(), headers.end(), "User-Agent: CorvantisApp"), 1);
        EXPECT_EQ(std::count(headers.begin(), headers.end(), "Content-Type: application/json"), 1);
        // No second post follows.
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(server_->Requests().size(), 1u);
        return requests[0].body;
    }

    std::optional<hlx_test::RecordingServer> server_;
    hlx_tools::SharedLibrary library_{HLX_LIBRARY_PATH};
    hlx_tools::SdkExports sdk_ = hlx_tools::ResolveExports(library_);
    HostDevice device_;
};

TEST_F(ShotUploadE2E, FullShotIsPostedOnceAfterTenSeconds) {
    Serve("127.0.0.41");
    const auto opened = Clock::now();
    Call(sdk_.SendBallData, HLX::BallData{150.0f, 1.5f, 12.0f}, device_);
    Call(sdk_.SendSpinData, HLX::SpinData{2500.0f, -300.0f}, device_);
    HLX::ClubData club{};
    club.ClubSpeed_MS = 100.0f;
    club.ClubSpeedAtImpact_MS = HLX::kNotMeasured;
    club.AngleOfAttack_DEG = -2.5f;
    Call(sdk_.SendClubData, club, device_);
    const std::string body = OnePost(opened, 10s);
    EXPECT_TRUE(Contains(body, "\"BallSpeed_MS\":\"67.056000\",\n"));
    EXPECT_TRUE(Contains(body, "\"BackSpin_RPM\":\"2500.000000\",\n"));
    EXPECT_TRUE(Contains(body, "\"ClubSpeed_MS\":\"44.703999\",\n\"Efficiency\":\"1.500000\",\n"));
    EXPECT_TRUE(Contains(body, "\"DeviceSerialNumber\":\"LM2-000123\",\n"));
    EXPECT_TRUE(Contains(body, "\"DeviceFirmwareVersion\":\"1.2.772.7\",\n"));
    EXPECT_TRUE(Contains(body, "\"ShotType\":\"Shot\"}"));
}

TEST_F(ShotUploadE2E, PuttIsPostedOnceAfterFifteenSeconds) {
    Serve("127.0.0.42");
    const auto opened = Clock::now();
    Call(sdk_.SendPuttBallLaunch, HLX::PuttBallLaunch{10.0f, 0.5f, 2.0f}, device_);
    HLX::PuttBallData putt{};
    putt.BallSpeed_MS = 8.0f;
    putt.FlightCarryDistance_M = 1234.0f;
    putt.Stimp_M = 10.0f;
    Call(sdk_.SendPuttBallData, putt, device_);
    HLX::PuttDownswingData downswing{};
    downswing.ClubSpeed_MS = 5.0f;
    downswing.Algorithm = 3;
    Call(sdk_.SendPuttDownswingData, downswing, device_);
    const std::string body = OnePost(opened, 15s);
    EXPECT_TRUE(Contains(body, "\"FlightCarryDistance_M\":\"1.234000\",\n"));
    EXPECT_TRUE(Contains(body, "\"Stimp_M\":\"3.048000\",\n"));
    EXPECT_TRUE(Contains(body, "\"Algorithm\":\"3\",\n"));
    EXPECT_TRUE(Contains(body, "\"ShotType\":\"Putt\"}"));
}

TEST_F(ShotUploadE2E, UnloadingWhileAWorkerWaitsDoesNotCrashTheHost) {
    Serve("127.0.0.43");
    Call(sdk_.SendBallData, HLX::BallData{100.0f, 0.0f, 10.0f}, device_);
    library_.Unload();
    // Keep running past the wake-up: the worker still posts, from a module
    // that stays mapped until it ends.
    EXPECT_TRUE(server_->WaitForRequests(1, 25s));
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(server_->Requests().size(), 1u);
}

// Waits out the real 60 s bound: a service that takes the first shot's
// request and never answers holds its worker for the bound, and the next
// shot, whose worker woke meanwhile, is posted right after it.
TEST_F(ShotUploadE2E, ASilentServiceDelaysTheNextShotByTheBoundAtMost) {
    hlx_test::Answer silent;
    silent.never = true;
    server_.emplace("127.0.0.141", silent);
    hlx_test::NameShotServer("127.0.0.141");
    const auto opened = Clock::now();
    Call(sdk_.SendBallData, HLX::BallData{100.0f, 0.0f, 10.0f}, device_);
    std::this_thread::sleep_for(2s);
    Call(sdk_.SendBallData, HLX::BallData{150.0f, 0.0f, 10.0f}, device_);
    ASSERT_TRUE(server_->WaitForArrivals(1, 25s));
    server_->SetAnswer(hlx_test::Answer{200, {"ok"}});

    ASSERT_TRUE(server_->WaitForRequests(1, 85s));
    const auto requests = server_->Requests();
    const auto after = requests[0].answered - opened;
    EXPECT_GE(after, 10s + 60s - 1s);
    EXPECT_LT(after, 10s + 60s + 8s);
    EXPECT_TRUE(Contains(requests[0].body, "\"BallSpeed_MS\":\"67.056000\",\n"));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(server_->Requests().size(), 1u);
    EXPECT_EQ(server_->Arrivals().size(), 2u);
}

}  // namespace
