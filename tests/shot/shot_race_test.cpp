// Host threads keep calling the shot exports while another thread builds
// messages: each body must be valid and describe one shot, never a mix.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hlx/corvantis_sdk.h"
#include "message_fixtures.h"
#include "shot/shot_message.h"
#include "shot_body_parser.h"
#include "shot_state_fixture.h"

namespace {

constexpr int kHostThreads = 2;
constexpr int kShotsPerThread = 150;
constexpr int kFollowUpRounds = 20;

// Shot n is sent by a device whose serial number contains no other shot's,
// with every value n (below 65536, so n is also its firmware build number);
// odd shots are putts.
std::string Serial(int n) {
    return "<S" + std::to_string(n) + ">";
}
std::uint8_t AlgorithmOf(int n) {
    return static_cast<std::uint8_t>(n % 200);
}

struct Device {
    explicit Device(int n)
        : type("T" + std::to_string(n)), serial(Serial(n)), hardware("H" + std::to_string(n)) {}
    std::string type, serial, hardware;
};

template <class Fn, class Record>
void Send(Fn fn, const Record& record, Device& device, int n) {
    fn(&record, device.type.data(), static_cast<uint32_t>(device.type.size()), device.serial.data(),
       static_cast<uint32_t>(device.serial.size()), device.hardware.data(),
       static_cast<uint32_t>(device.hardware.size()), static_cast<uint32_t>(n),
       static_cast<uint32_t>(n));
}

void SendShot(int n) {
    const float v = static_cast<float>(n);
    Device device(n);
    if (n % 2 == 1) {
        Send(SendPuttBallLaunch, HLX::PuttBallLaunch{v, v, v}, device, n);
    } else {
        Send(SendBallData, HLX::BallData{v, v, v}, device, n);
    }
    for (int round = 0; round < kFollowUpRounds; ++round) {
        Send(SendSpinData, HLX::SpinData{v, v}, device, n);
        Send(SendClubData, HLX::ClubData{v, v, v, v, v, v, v, v, v, v, -1, v}, device, n);
        Send(SendPuttBallData, HLX::PuttBallData{v, v, v, v, v, v, v, v, v, v, v, v, v}, device, n);
        Send(SendPuttDownswingData,
             HLX::PuttDownswingData{v, v, v, v, v, v, v, v, v, AlgorithmOf(n), {0, 0, 0}}, device,
             n);
    }
}

// The members a body of shot n may carry, with their texts.
hlx_test::Members EverythingOf(int n) {
    HLX::ShotSnapshot snapshot = HLX::TakeSnapshot(HLX::UploadState{});
    HLX::PendingShot& s = snapshot.Shot;
    const Device device(n);
    s.Device.DeviceType = device.type;
    s.Device.DeviceSerialNumber = device.serial;
    s.Device.DeviceHardwareVersion = device.hardware;
    s.Version =
        HLX::VersionInfo{0, 0, static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n)};
    hlx_test::SetAllFloats(s, static_cast<float>(n));
    s.Algorithm = AlgorithmOf(n);
    s.IsPutt = static_cast<std::uint8_t>(n % 2);
    return hlx_test::ParseShotBody(HLX::BuildShotMessage(snapshot)).value();
}

// Empty when the body is one whole shot, else what is wrong with it.
std::string CheckBody(const std::string& body) {
    const std::optional<hlx_test::Members> members = hlx_test::ParseShotBody(body);
    if (!members)
        return "not a valid body";
    const std::optional<std::string> serial = hlx_test::Find(*members, "DeviceSerialNumber");
    if (!serial || serial->size() < 4)
        return "no shot serial";
    const int n = std::stoi(serial->substr(2));
    const hlx_test::Members everything = EverythingOf(n);
    for (const auto& member : *members) {
        if (hlx_test::Find(everything, member.first) != member.second) {
            return "member " + member.first + " is not from shot " + std::to_string(n);
        }
    }
    // The opening call's members are always there.
    for (const char* key : {"BallSpeed_MS", "Azimuth_DEG", "Elevation_DEG", "DeviceType"}) {
        if (!hlx_test::Find(*members, key))
            return std::string("missing ") + key;
    }
    return {};
}

class ShotRace : public hlx_test::SharedStateTest {};

TEST_F(ShotRace, MessagesBuiltDuringExportCallsAreWholeShots) {
    SendShot(65000);  // a shot with a serial, so no follow-up is taken blindly
    std::atomic<int> hostsRunning{kHostThreads};
    std::vector<std::thread> hosts;
    for (int t = 0; t < kHostThreads; ++t) {
        hosts.emplace_back([t, &hostsRunning] {
            for (int i = 0; i < kShotsPerThread; ++i) {
                SendShot(1 + t + i * kHostThreads);
            }
            --hostsRunning;
        });
    }
    int built = 0;
    std::string failure;
    while (hostsRunning.load() > 0 || built == 0) {
        const std::string body = HLX::BuildShotMessage(HLX::TakeSnapshot(HLX::SharedUploadState()));
        ++built;
        failure = CheckBody(body);
        if (!failure.empty()) {
            failure += " in\n" + body;
            break;
        }
    }
    for (std::thread& host : hosts)
        host.join();
    EXPECT_EQ(failure, "");
    EXPECT_GT(built, 0);
}

}  // namespace
