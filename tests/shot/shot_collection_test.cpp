#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "hlx/corvantis_sdk.h"
#include "hlx_build_settings.h"
#include "host_bytes.h"
#include "shot/pending_shot.h"
#include "shot_state_fixture.h"

namespace {

using HLX::PendingShot;
using hlx_test::Bytes;
using hlx_test::RecordBytes;

enum class Export { Ball, PuttLaunch, Spin, Club, PuttBall, Downswing };

// One export call. Float field j of the record holds base + j; the
// downswing record carries `algorithm` at offset 36 and 0xEE padding.
struct Call {
    Export kind;
    std::string serial;
    float base;
    std::uint8_t algorithm = 0;
};

Bytes Record(const Call& call) {
    const std::size_t counts[] = {3, 3, 2, 12, 13, 9};
    std::vector<float> floats(counts[static_cast<int>(call.kind)]);
    for (std::size_t j = 0; j < floats.size(); ++j) {
        floats[j] = call.base + static_cast<float>(j);
    }
    if (call.kind == Export::Downswing) {
        return RecordBytes(floats, {call.algorithm, 0xEE, 0xEE, 0xEE});
    }
    return RecordBytes(floats);
}

template <class Host, class Fn>
void Invoke(Fn fn, const Bytes& bytes, const std::string& serial) {
    ASSERT_EQ(bytes.size(), sizeof(Host));
    std::string type = "LM";
    std::string serialCopy = serial;
    std::string hardware = "HW";
    fn(reinterpret_cast<const Host*>(bytes.data()), type.data(), 2u, serialCopy.data(),
       static_cast<uint32_t>(serialCopy.size()), hardware.data(), 2u, 0x01020304u, 7u);
}

void Send(const Call& call) {
    const Bytes bytes = Record(call);
    switch (call.kind) {
        case Export::Ball:
            return Invoke<HLX::BallData>(SendBallData, bytes, call.serial);
        case Export::PuttLaunch:
            return Invoke<HLX::PuttBallLaunch>(SendPuttBallLaunch, bytes, call.serial);
        case Export::Spin:
            return Invoke<HLX::SpinData>(SendSpinData, bytes, call.serial);
        case Export::Club:
            return Invoke<HLX::ClubData>(SendClubData, bytes, call.serial);
        case Export::PuttBall:
            return Invoke<HLX::PuttBallData>(SendPuttBallData, bytes, call.serial);
        case Export::Downswing:
            return Invoke<HLX::PuttDownswingData>(SendPuttDownswingData, bytes, call.serial);
    }
}

struct Field {
    const char* name;
    float PendingShot::*member;
};

const Field kFields[] = {
    {"BallSpeed_MS", &PendingShot::BallSpeed_MS},
    {"Elevation_DEG", &PendingShot::Elevation_DEG},
    {"Azimuth_DEG", &PendingShot::Azimuth_DEG},
    {"BackSpin_RPM", &PendingShot::BackSpin_RPM},
    {"SideSpin_RPM", &PendingShot::SideSpin_RPM},
    {"ClubSpeed_MS", &PendingShot::ClubSpeed_MS},
    {"ClubSpeedAtImpact_MS", &PendingShot::ClubSpeedAtImpact_MS},
    {"AngleOfAttack_DEG", &PendingShot::AngleOfAttack_DEG},
    {"ClubPath_DEG", &PendingShot::ClubPath_DEG},
    {"FaceToTarget_DEG", &PendingShot::FaceToTarget_DEG},
    {"Lie_DEG", &PendingShot::Lie_DEG},
    {"Loft_DEG", &PendingShot::Loft_DEG},
    {"FaceImpactHorizontal_MM", &PendingShot::FaceImpactHorizontal_MM},
    {"FaceImpactVertical_MM", &PendingShot::FaceImpactVertical_MM},
    {"FAxis_DEG", &PendingShot::FAxis_DEG},
    {"ClosureRate_DEGS", &PendingShot::ClosureRate_DEGS},
    {"LaunchSpinTotal_RPM", &PendingShot::LaunchSpinTotal_RPM},
    {"LaunchSpinAxis_DEG", &PendingShot::LaunchSpinAxis_DEG},
    {"FlightCarryDistance_M", &PendingShot::FlightCarryDistance_M},
    {"IdealBallSpeed_RPM", &PendingShot::IdealBallSpeed_RPM},
    {"SkidDistance_MM", &PendingShot::SkidDistance_MM},
    {"FullRoll_RPM", &PendingShot::FullRoll_RPM},
    {"FlightTotalDistance_M", &PendingShot::FlightTotalDistance_M},
    {"AzimuthDeflection_DEG", &PendingShot::AzimuthDeflection_DEG},
    {"DecelerationAfterRoll_MS2", &PendingShot::DecelerationAfterRoll_MS2},
    {"Stimp_M", &PendingShot::Stimp_M},
    {"TimeToFullRoll_S", &PendingShot::TimeToFullRoll_S},
};

struct Stored {
    const char* name;
    float value;
};

// What each record leaves in the pending shot when taken, for base b.
std::vector<Stored> Ball(float b) {
    return {{"BallSpeed_MS", b}, {"Azimuth_DEG", b + 1}, {"Elevation_DEG", b + 2}};
}
std::vector<Stored> Spin(float b) {
    return {{"BackSpin_RPM", b}, {"SideSpin_RPM", b + 1}};
}
std::vector<Stored> Club(float b) {
    // Offset 40 (b + 10) is the reserved float.
    return {{"ClubSpeed_MS", b},
            {"ClubSpeedAtImpact_MS", b + 1},
            {"AngleOfAttack_DEG", b + 2},
            {"ClubPath_DEG", b + 3},
            {"FaceToTarget_DEG", b + 4},
            {"Lie_DEG", b + 5},
            {"Loft_DEG", b + 6},
            {"FaceImpactHorizontal_MM", b + 7},
            {"FaceImpactVertical_MM", b + 8},
            {"FAxis_DEG", b + 9},
            {"ClosureRate_DEGS", b + 11}};
}
std::vector<Stored> PuttBall(float b) {
    return {{"BallSpeed_MS", b},
            {"Elevation_DEG", b + 1},
            {"LaunchSpinTotal_RPM", b + 2},
            {"LaunchSpinAxis_DEG", b + 3},
            {"FlightCarryDistance_M", b + 4},
            {"IdealBallSpeed_RPM", b + 5},
            {"SkidDistance_MM", b + 6},
            {"FullRoll_RPM", b + 7},
            {"FlightTotalDistance_M", b + 8},
            {"AzimuthDeflection_DEG", b + 9},
            {"DecelerationAfterRoll_MS2", b + 10},
            {"Stimp_M", b + 11},
            {"TimeToFullRoll_S", b + 12}};
}
std::vector<Stored> Downswing(float b) {
    return {{"ClubSpeed_MS", b},
            {"AngleOfAttack_DEG", b + 1},
            {"ClubPath_DEG", b + 2},
            {"FaceToTarget_DEG", b + 3},
            {"Lie_DEG", b + 4},
            {"Loft_DEG", b + 5},
            {"FaceImpactHorizontal_MM", b + 6},
            {"FaceImpactVertical_MM", b + 7},
            {"ClosureRate_DEGS", b + 8}};
}

std::vector<Stored> operator+(std::vector<Stored> a, const std::vector<Stored>& b) {
    for (const Stored& s : b) {
        bool replaced = false;
        for (Stored& existing : a) {
            if (std::string(existing.name) == s.name) {
                existing.value = s.value;
                replaced = true;
            }
        }
        if (!replaced)
            a.push_back(s);
    }
    return a;
}

struct Case {
    const char* name;
    std::vector<Call> calls;
    std::vector<Stored> stored;  // every other float is NotMeasured
    std::string serial;          // pending serial number
    std::uint8_t algorithm;
    std::uint8_t isPutt;
};

std::vector<Case> Cases() {
    const std::string zeroSerial("S\0N", 3);
    return {
        {"follow-up before any opening call is stored",
         {{Export::Club, "ANY", 10}},
         Club(10),
         "",
         255,
         0},
        {"opening call discards earlier follow-ups",
         {{Export::Club, "ANY", 10}, {Export::Ball, "123", 100}},
         Ball(100),
         "123",
         255,
         0},
        {"second opening call discards the first and its follow-ups",
         {{Export::Ball, "123", 100},
          {Export::Spin, "123", 200},
          {Export::Club, "123", 10},
          {Export::Downswing, "123", 40, 9},
          {Export::PuttLaunch, "777", 300}},
         Ball(300),
         "777",
         255,
         1},
        {"guard accepts a serial that contains the pending one",
         {{Export::Ball, "123", 100}, {Export::Spin, "A1234", 200}},
         Ball(100) + Spin(200),
         "123",
         255,
         0},
        {"guard rejects serials that do not contain the pending one",
         {{Export::Ball, "123", 100},
          {Export::Spin, "12", 200},
          {Export::Spin, "1 23", 200},
          {Export::Spin, "", 200},
          {Export::Club, "124", 10},
          {Export::PuttBall, "321", 50},
          {Export::Downswing, "X12", 40, 9}},
         Ball(100),
         "123",
         255,
         0},
        {"guard is case-sensitive",
         {{Export::Ball, "abc", 100}, {Export::Spin, "xABCx", 200}},
         Ball(100),
         "abc",
         255,
         0},
        {"guard compares zero bytes too",
         {{Export::Ball, zeroSerial, 100},
          {Export::Spin, "S", 200},
          {Export::Club, "xS" + std::string(1, '\0') + "Ny", 10}},
         Ball(100) + Club(10),
         zeroSerial,
         255,
         0},
        {"empty pending serial accepts every follow-up",
         {{Export::Ball, "", 100}, {Export::Spin, "", 200}, {Export::Club, "ANY", 10}},
         Ball(100) + Spin(200) + Club(10),
         "",
         255,
         0},
        {"putt launch then putt ball data replaces speed and elevation",
         {{Export::PuttLaunch, "P1", 1}, {Export::PuttBall, "P1", 50}},
         Ball(1) + PuttBall(50),
         "P1",
         255,
         1},
        {"putt downswing leaves impact speed and face axis absent",
         {{Export::PuttLaunch, "P1", 1}, {Export::Downswing, "P1", 70, 0}},
         Ball(1) + Downswing(70),
         "P1",
         0,
         1},
        {"club data after a putt and putt data after a full shot",
         {{Export::PuttLaunch, "P1", 1},
          {Export::Club, "P1", 10},
          {Export::Ball, "B1", 100},
          {Export::PuttBall, "B1", 50}},
         Ball(100) + PuttBall(50),
         "B1",
         255,
         0},
        {"later follow-ups replace earlier ones; algorithm 255 stored as none",
         {{Export::Ball, "B", 100},
          {Export::Downswing, "B", 40, 9},
          {Export::Downswing, "B", 60, 255}},
         Ball(100) + Downswing(60),
         "B",
         255,
         0},
    };
}

class ShotCollection : public hlx_test::SharedStateTest {};

TEST_F(ShotCollection, CallSequencesLeaveTheExpectedPendingFields) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        hlx_test::ResetSharedState();
        for (const Call& call : c.calls) {
            Send(call);
        }
        const HLX::ShotSnapshot snapshot = HLX::TakeSnapshot(HLX::SharedUploadState());
        const PendingShot& shot = snapshot.Shot;
        for (const Field& field : kFields) {
            float expected = HLX::NotMeasured;
            for (const Stored& s : c.stored) {
                if (std::string(s.name) == field.name)
                    expected = s.value;
            }
            EXPECT_EQ(shot.*field.member, expected) << field.name;
        }
        EXPECT_EQ(shot.Device.DeviceSerialNumber, c.serial);
        EXPECT_EQ(shot.Algorithm, c.algorithm);
        EXPECT_EQ(shot.IsPutt, c.isPutt);
    }
}

TEST_F(ShotCollection, OpeningStoresDeviceAndVersionFromTheRawBuffers) {
    HLX::UploadState& state = HLX::SharedUploadState();
    Send({Export::Ball, "OLD", 1});
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.ShotSent = true;
    }
    unsigned char type[] = {'L', 0x00, 'M'};
    unsigned char serial[] = {'S', 'N', '9'};
    unsigned char hardware[] = {'H', '2'};
    const Bytes launch = RecordBytes({8, 0.5f, 1});
    SendPuttBallLaunch(reinterpret_cast<const HLX::PuttBallLaunch*>(launch.data()), type, 3, serial,
                       3, hardware, 2, 0xFF10ABCDu, 42u);

    const HLX::ShotSnapshot snapshot = HLX::TakeSnapshot(state);
    const PendingShot& shot = snapshot.Shot;
    EXPECT_EQ(shot.Device.DeviceType, std::string("L\0M", 3));
    EXPECT_EQ(shot.Device.DeviceSerialNumber, "SN9");
    EXPECT_EQ(shot.Device.DeviceHardwareVersion, "H2");
    EXPECT_EQ(shot.Version.Major, 0xFFu);
    EXPECT_EQ(shot.Version.Minor, 0x10u);
    EXPECT_EQ(shot.Version.Build, 0xABCDu);
    EXPECT_EQ(shot.Version.Revision, 42u);
    EXPECT_EQ(shot.BallSpeed_MS, 8.0f);
    EXPECT_EQ(shot.Azimuth_DEG, 0.5f);
    EXPECT_EQ(shot.Elevation_DEG, 1.0f);
    EXPECT_EQ(shot.IsPutt, 1);
    const std::lock_guard<std::mutex> lock(state.mutex);
    EXPECT_FALSE(state.ShotSent);
}

TEST_F(ShotCollection, FollowUpsLeaveDeviceVersionKindAndShotSentAlone) {
    HLX::UploadState& state = HLX::SharedUploadState();
    Send({Export::PuttLaunch, "P", 1});
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.ShotSent = true;
    }
    // Another device type, hardware and firmware from a device whose serial
    // contains the pending one.
    const Bytes spin = RecordBytes({5, 6});
    std::string type = "OTHER";
    std::string serial = "PP";
    std::string hardware = "HW9";
    SendSpinData(reinterpret_cast<const HLX::SpinData*>(spin.data()), type.data(), 5, serial.data(),
                 2, hardware.data(), 3, 0x09090909u, 9u);

    const std::lock_guard<std::mutex> lock(state.mutex);
    EXPECT_TRUE(state.ShotSent);
    EXPECT_EQ(state.PendingShot.BackSpin_RPM, 5.0f);
    EXPECT_EQ(state.PendingShot.Device.DeviceType, "LM");
    EXPECT_EQ(state.PendingShot.Device.DeviceSerialNumber, "P");
    EXPECT_EQ(state.PendingShot.Device.DeviceHardwareVersion, "HW");
    EXPECT_EQ(state.PendingShot.Version.Major, 1u);
    EXPECT_EQ(state.PendingShot.Version.Revision, 7u);
    EXPECT_EQ(state.PendingShot.IsPutt, 1);
}

TEST_F(ShotCollection, HostValuesAreStoredUnchecked) {
    // NotMeasured from the host is stored as given and so means no value;
    // non-finite and out-of-range values are kept as they are.
    const float inf = std::numeric_limits<float>::infinity();
    const Bytes ball = RecordBytes({HLX::NotMeasured, -inf, 1e30f});
    std::string serial = "S";
    SendBallData(reinterpret_cast<const HLX::BallData*>(ball.data()), nullptr, 0, serial.data(), 1,
                 nullptr, 0, 0, 0);
    const HLX::ShotSnapshot snapshot = HLX::TakeSnapshot(HLX::SharedUploadState());
    EXPECT_EQ(snapshot.Shot.BallSpeed_MS, HLX::NotMeasured);
    EXPECT_EQ(snapshot.Shot.Azimuth_DEG, -inf);
    EXPECT_EQ(snapshot.Shot.Elevation_DEG, 1e30f);
    EXPECT_TRUE(snapshot.Shot.Device.DeviceType.empty());
}

TEST(UploadState, StartsWithTheSessionTextsAndAnEmptyShot) {
    const HLX::UploadState fresh;
    EXPECT_EQ(fresh.SDKValidationToken, HLX::settings::kSdkValidationToken);
    EXPECT_EQ(fresh.Company, "Corvantis Zizere");
    EXPECT_EQ(fresh.Facility, "Corvantis Range");
    EXPECT_EQ(fresh.BayID, "10");
    EXPECT_TRUE(fresh.SessionGuid.empty());
    EXPECT_FALSE(fresh.ShotSent);
    for (const Field& field : kFields) {
        EXPECT_EQ(fresh.PendingShot.*field.member, HLX::NotMeasured) << field.name;
    }
    EXPECT_EQ(fresh.PendingShot.Algorithm, 255);
    EXPECT_EQ(fresh.PendingShot.IsPutt, 0);

    HLX::UploadState& shared = HLX::SharedUploadState();
    EXPECT_EQ(&shared, &HLX::SharedUploadState());
    const std::lock_guard<std::mutex> lock(shared.mutex);
    EXPECT_EQ(shared.SDKValidationToken, HLX::settings::kSdkValidationToken);
    EXPECT_EQ(shared.Company, "Corvantis Zizere");
    EXPECT_EQ(shared.Facility, "Corvantis Range");
    EXPECT_EQ(shared.BayID, "10");
    EXPECT_TRUE(shared.SessionGuid.empty());
}

}  // namespace
