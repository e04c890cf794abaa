// The service accepts every kind of message the library builds.
#include <gtest/gtest.h>

#include <string>

#include "shot/shot_collection.h"
#include "shot/shot_message.h"
#include "shot_rules.h"

namespace {

HLX::DeviceRecords Device() {
    HLX::DeviceRecords records;
    records.device.DeviceType = "LM-2";
    records.device.DeviceSerialNumber = "LM2-000123";
    // The quote and the newline here make the built body show whether they were escaped.
    records.device.DeviceHardwareVersion = "HW \"B\"\n";  // escaped in the body
    records.version = HLX::VersionInfo{1, 2, 772, 7};
    return records;
}

// Pairs the case's name, which the generator at the end turns into the test suffix, with a
// function that sets the shared upload state up before the message is built.
struct Kind {
    const char* name;
    void (*play)(HLX::UploadState&);
};

void FullShotAlone(HLX::UploadState& state) {
    HLX::OpenShot(state, {150.0f, 1.5f, 12.0f}, Device(), 0);
}

void FullShotWithFollowUps(HLX::UploadState& state) {
    FullShotAlone(state);
    HLX::AddSpinData(state, HLX::SpinData{2500.0f, -300.0f}, "LM2-000123");
    HLX::ClubData club{};
    club.ClubSpeed_MS = 100.0f;
    club.FAxis_DEG = HLX::kNotMeasured;
    HLX::AddClubData(state, club, "LM2-000123");
}

void ClubSpeedZero(HLX::UploadState& state) {
    FullShotAlone(state);
    HLX::ClubData club{};  // a club speed of 0: no Efficiency
    HLX::AddClubData(state, club, "LM2-000123");
}

void Putt(HLX::UploadState& state) {
    // The putt opens its shot with 1 as the last argument, where the full shots pass 0.
    HLX::OpenShot(state, {8.0f, 0.5f, 2.0f}, Device(), 1);
    HLX::PuttBallData ball{};
    ball.FlightCarryDistance_M = 1234.0f;
    ball.Stimp_M = 10.0f;
    HLX::AddPuttBallData(state, ball, "LM2-000123");
    HLX::PuttDownswingData downswing{};
    downswing.ClubSpeed_MS = 5.0f;
    downswing.Algorithm = 254;
    HLX::AddPuttDownswingData(state, downswing, "LM2-000123");
}

// Resets the pending shot under the state's own mutex, so the message is built from a state that
// holds no shot.
void EmptyState(HLX::UploadState& state) {
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.PendingShot = HLX::PendingShot{};
}

class LibraryMessages : public testing::TestWithParam<Kind> {};

TEST_P(LibraryMessages, AreAcceptedByTheService) {
    // Every case gets this one shared state rather than a fresh one, so what a case leaves stays
    // unless the next one's play overwrites it.
    HLX::UploadState& state = HLX::SharedUploadState();
    GetParam().play(state);
    const std::string body = HLX::BuildShotMessage(HLX::TakeSnapshot(state));
    // Each returned reason is one rule of the service the body breaks; they are joined one per
    // line and printed with the body when the list is not empty.
    const auto reasons = hlx_tools::CheckShotMessage(body);
    std::string all;
    for (const std::string& reason : reasons) {
        all += reason + "\n";
    }
    EXPECT_TRUE(reasons.empty()) << all << body;
}

INSTANTIATE_TEST_SUITE_P(Kinds, LibraryMessages,
                         testing::Values(Kind{"FullShotAlone", FullShotAlone},
                                         Kind{"FullShotWithFollowUps", FullShotWithFollowUps},
                                         Kind{"ClubSpeedZero", ClubSpeedZero}, Kind{"Putt", Putt},
                                         Kind{"EmptyState", EmptyState}),
                         [](const testing::TestParamInfo<Kind>& p) {
                             // The name becomes the parameterized test's suffix, so each must be
                             // unique and made only of letters, digits and underscores.
                             return std::string(p.param.name);
                         });

}  // namespace
