#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "hlx/corvantis_sdk.h"
#include "host_bytes.h"
#include "message_fixtures.h"
#include "shot/shot_message.h"
#include "shot_body_parser.h"
#include "shot_state_fixture.h"

namespace {

using hlx_test::Find;
using hlx_test::Members;
using hlx_test::ParseShotBody;

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Builds the body and checks what holds for every body: valid JSON in the
// message layout (no space or carriage return outside values), ending in
// a quotation mark and "}".
Members Build(const HLX::ShotSnapshot& snapshot, std::string* bodyOut = nullptr) {
    const std::string body = HLX::BuildShotMessage(snapshot);
    if (bodyOut)
        *bodyOut = body;
    EXPECT_EQ(body.find('\r'), std::string::npos);
    EXPECT_GE(body.size(), 2u);
    EXPECT_EQ(body.substr(body.size() - 2), "\"}");
    const std::optional<Members> members = ParseShotBody(body);
    EXPECT_TRUE(members.has_value()) << body;
    return members.value_or(Members{});
}

std::vector<std::string> Keys(const Members& members) {
    std::vector<std::string> keys;
    for (const auto& member : members)
        keys.push_back(member.first);
    return keys;
}

TEST(ShotMessage, BallOnlyFullShot) {
    HLX::ShotSnapshot snapshot = hlx_test::SessionAndDevice();
    snapshot.Shot.BallSpeed_MS = 100;
    snapshot.Shot.Azimuth_DEG = -2.5f;
    snapshot.Shot.Elevation_DEG = 12.25f;
    std::string body;
    Build(snapshot, &body);
    EXPECT_EQ(body, R"({"SDKValidationToken":"",
"SessionGuid":"",
"Company":"Corvantis Zizere",
"Facility":"Corvantis Range",
"BayID":"10",
"DeviceType":"LM-2",
"DeviceSerialNumber":"SN123",
"DeviceFirmwareVersion":"1.2.3.7",
"DeviceHardwareVersion":"HW 1.0",
"CallerApplication":"SDK",
"BallSpeed_MS":"44.703999",
"Azimuth_DEG":"-2.500000",
"Elevation_DEG":"12.250000",
"ShotType":"Shot"})");
}

TEST(ShotMessage, FullShotWithSpinAndClubData) {
    std::string body;
    Build(hlx_test::FullShot(), &body);
    EXPECT_EQ(body, hlx_test::kFullShotBody);
}

TEST(ShotMessage, EmptyStateHasExactlyElevenMembers) {
    std::string body;
    const Members members = Build(hlx_test::SessionOnly(), &body);
    EXPECT_EQ(members.size(), 11u);
    EXPECT_EQ(body, R"({"SDKValidationToken":"",
"SessionGuid":"",
"Company":"Corvantis Zizere",
"Facility":"Corvantis Range",
"BayID":"10",
"DeviceType":"",
"DeviceSerialNumber":"",
"DeviceFirmwareVersion":"0.0.0.0",
"DeviceHardwareVersion":"",
"CallerApplication":"SDK",
"ShotType":"Shot"})");
}

TEST(ShotMessage, EveryFieldMeasuredGivesAllFortyMembersInOrder) {
    HLX::ShotSnapshot snapshot = hlx_test::SessionOnly();
    hlx_test::SetAllFloats(snapshot.Shot, 2);
    snapshot.Shot.Algorithm = 1;
    EXPECT_EQ(Keys(Build(snapshot)), hlx_test::kAllKeys);
}

class ShotMessageFromExports : public hlx_test::SharedStateTest {};

TEST_F(ShotMessageFromExports, PuttWithPuttBallAndDownswingData) {
    std::string type = "LM";
    std::string serial = "P-7";
    std::string hardware = "HW";
    const auto send = [&](auto fn, const auto* record) {
        fn(record, type.data(), 2u, serial.data(), 3u, hardware.data(), 2u, 0x01020304u, 7u);
    };
    const hlx_test::Bytes launch = hlx_test::RecordBytes({8, 0.5f, 1});
    const hlx_test::Bytes ball =
        hlx_test::RecordBytes({7.5f, 1.5f, 30, -1, 1234, 5, 250, 40, 3500, 0.25f, 0.75f, 10, 2.5f});
    const hlx_test::Bytes downswing =
        hlx_test::RecordBytes({5, 1, -0.5f, 0.25f, 70, 4, 1, 0, 100}, {3, 0, 0, 0});
    send(SendPuttBallLaunch, reinterpret_cast<const HLX::PuttBallLaunch*>(launch.data()));
    send(SendPuttBallData, reinterpret_cast<const HLX::PuttBallData*>(ball.data()));
    send(SendPuttDownswingData, reinterpret_cast<const HLX::PuttDownswingData*>(downswing.data()));

    HLX::ShotSnapshot snapshot = HLX::TakeSnapshot(HLX::SharedUploadState());
    snapshot.SDKValidationToken.clear();  // a build setting
    std::string body;
    Build(snapshot, &body);
    EXPECT_EQ(body, R"({"SDKValidationToken":"",
"SessionGuid":"",
"Company":"Corvantis Zizere",
"Facility":"Corvantis Range",
"BayID":"10",
"DeviceType":"LM",
"DeviceSerialNumber":"P-7",
"DeviceFirmwareVersion":"1.2.772.7",
"DeviceHardwareVersion":"HW",
"CallerApplication":"SDK",
"BallSpeed_MS":"3.352800",
"Azimuth_DEG":"0.500000",
"Elevation_DEG":"1.500000",
"ClubSpeed_MS":"2.235200",
"Efficiency":"1.500000",
"AngleOfAttack_DEG":"1.000000",
"ClubPath_DEG":"-0.500000",
"FaceToTarget_DEG":"0.250000",
"Lie_DEG":"70.000000",
"Loft_DEG":"4.000000",
"FaceImpactHorizontal_MM":"1.000000",
"FaceImpactVertical_MM":"0.000000",
"ClosureRate_DEGS":"100.000000",
"Algorithm":"3",
"LaunchSpinTotal_RPM":"30.000000",
"LaunchSpinAxis_DEG":"-1.000000",
"FlightCarryDistance_M":"1.234000",
"IdealBallSpeed_RPM":"5.000000",
"SkidDistance_MM":"250.000000",
"FullRoll_RPM":"40.000000",
"FlightTotalDistance_M":"3.500000",
"AzimuthDeflection_DEG":"0.250000",
"DecelerationAfterRoll_MS2":"0.750000",
"Stimp_M":"3.048000",
"TimeToFullRoll_S":"2.500000",
"ShotType":"Putt"})");
}

TEST_F(ShotMessageFromExports, HostNoValueMarkersLeaveMembersOut) {
    std::string serial = "S";
    const hlx_test::Bytes launch = hlx_test::RecordBytes({HLX::NotMeasured, 1, 2});
    const hlx_test::Bytes downswing =
        hlx_test::RecordBytes({100, HLX::NotMeasured, 0, 0, 0, 0, 0, 0, 0}, {255, 0, 0, 0});
    SendBallData(reinterpret_cast<const HLX::BallData*>(launch.data()), nullptr, 0, serial.data(),
                 1, nullptr, 0, 0, 0);
    SendPuttDownswingData(reinterpret_cast<const HLX::PuttDownswingData*>(downswing.data()),
                          nullptr, 0, serial.data(), 1, nullptr, 0, 0, 0);
    const Members members = Build(HLX::TakeSnapshot(HLX::SharedUploadState()));
    EXPECT_FALSE(Find(members, "BallSpeed_MS"));
    EXPECT_FALSE(Find(members, "AngleOfAttack_DEG"));
    EXPECT_FALSE(Find(members, "Algorithm"));
    EXPECT_FALSE(Find(members, "Efficiency"));
    EXPECT_EQ(Find(members, "ClubSpeed_MS"), "44.703999");
    EXPECT_EQ(Find(members, "Azimuth_DEG"), "1.000000");
}

struct NumberCase {
    const char* key;
    std::function<void(HLX::PendingShot&)> set;
    const char* text;
};

TEST(ShotMessage, NumberTexts) {
    using S = HLX::PendingShot;
    const NumberCase cases[] = {
        {"BallSpeed_MS", [](S& s) { s.BallSpeed_MS = 100; }, "44.703999"},
        {"BallSpeed_MS", [](S& s) { s.BallSpeed_MS = 150; }, "67.056000"},
        {"ClubSpeed_MS", [](S& s) { s.ClubSpeed_MS = 100; }, "44.703999"},
        {"ClubSpeedAtImpact_MS", [](S& s) { s.ClubSpeedAtImpact_MS = 100; }, "44.703999"},
        {"FlightCarryDistance_M", [](S& s) { s.FlightCarryDistance_M = 1234; }, "1.234000"},
        // Divided in single precision: double precision would give 16.001000.
        {"FlightTotalDistance_M", [](S& s) { s.FlightTotalDistance_M = 16001; }, "16.000999"},
        {"Stimp_M", [](S& s) { s.Stimp_M = 10; }, "3.048000"},
        // Multiplied in double precision: single precision would give 8.915401.
        {"Stimp_M", [](S& s) { s.Stimp_M = 29.25f; }, "8.915400"},
        {"Azimuth_DEG", [](S& s) { s.Azimuth_DEG = 0; }, "0.000000"},
        {"Azimuth_DEG", [](S& s) { s.Azimuth_DEG = -2.5f; }, "-2.500000"},
        {"Azimuth_DEG", [](S& s) { s.Azimuth_DEG = -0.0f; }, "-0.000000"},
        {"Elevation_DEG", [](S& s) { s.Elevation_DEG = -1e-7f; }, "-0.000000"},
        // An exact tie rounds to even, as printf does.
        {"Lie_DEG", [](S& s) { s.Lie_DEG = 0.0078125f; }, "0.007812"},
        {"Loft_DEG", [](S& s) { s.Loft_DEG = 0.0234375f; }, "0.023438"},
        {"FaceImpactVertical_MM", [](S& s) { s.FaceImpactVertical_MM = 3e38f; },
         "300000000549775575777803994281145270272.000000"},
        // Only the exact marker is absent; the float just below it is a value.
        {"FAxis_DEG", [](S& s) { s.FAxis_DEG = std::nextafter(HLX::NotMeasured, 0.0f); },
         "340282326356119256160033759537265639424.000000"},
        {"BackSpin_RPM", [](S& s) { s.BackSpin_RPM = kInf; }, "inf"},
        {"SideSpin_RPM", [](S& s) { s.SideSpin_RPM = -kInf; }, "-inf"},
        {"ClosureRate_DEGS", [](S& s) { s.ClosureRate_DEGS = kNaN; }, "nan"},
        {"ClosureRate_DEGS", [](S& s) { s.ClosureRate_DEGS = std::copysign(kNaN, -1.0f); }, "-nan"},
        {"BallSpeed_MS", [](S& s) { s.BallSpeed_MS = -kInf; }, "-inf"},
    };
    for (const NumberCase& c : cases) {
        HLX::ShotSnapshot snapshot = hlx_test::SessionOnly();
        c.set(snapshot.Shot);
        const Members members = Build(snapshot);
        EXPECT_EQ(Find(members, c.key), std::optional<std::string>(c.text))
            << c.key << " " << c.text;
        EXPECT_EQ(members.size(), 12u) << c.text;  // the eleven and this one
    }
}

TEST(ShotMessage, EfficiencyFollowsClubSpeedOnlyWhenBallSpeedIsMeasuredAndFinite) {
    struct Case {
        float ball;
        float club;
        std::optional<std::string> efficiency;
    };
    const Case cases[] = {
        {150, 100, "1.500000"},
        {150, -100, "-1.500000"},
        {150, kInf, "0.000000"},
        {HLX::NotMeasured, 100, std::nullopt},  // no ball speed
        {150, 0, std::nullopt},                 // infinite quotient
        {0, 0, std::nullopt},                   // not a number
        {kInf, 100, std::nullopt},
        {kNaN, 100, std::nullopt},
        {150, HLX::NotMeasured, std::nullopt},  // no club speed: neither member
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ball << " / " << c.club);
        HLX::ShotSnapshot snapshot = hlx_test::SessionOnly();
        snapshot.Shot.BallSpeed_MS = c.ball;
        snapshot.Shot.ClubSpeed_MS = c.club;
        snapshot.Shot.ClubSpeedAtImpact_MS = 1;
        const Members members = Build(snapshot);
        const std::vector<std::string> keys = Keys(members);
        EXPECT_EQ(Find(members, "Efficiency"), c.efficiency);
        EXPECT_EQ(Find(members, "ClubSpeed_MS").has_value(), c.club != HLX::NotMeasured);
        if (c.efficiency) {
            ASSERT_GE(keys.size(), 13u);
            const auto at = std::find(keys.begin(), keys.end(), "ClubSpeed_MS");
            ASSERT_NE(at, keys.end());
            EXPECT_EQ(*(at + 1), "Efficiency");
            EXPECT_EQ(*(at + 2), "ClubSpeedAtImpact_MS");
        }
    }
}

TEST(ShotMessage, AlgorithmDigitsAndShotType) {
    const std::pair<std::uint8_t, std::optional<std::string>> algorithms[] = {
        {0, "0"}, {7, "7"}, {254, "254"}, {255, std::nullopt}};
    for (const auto& [code, text] : algorithms) {
        HLX::ShotSnapshot snapshot = hlx_test::SessionOnly();
        snapshot.Shot.Algorithm = code;
        EXPECT_EQ(Find(Build(snapshot), "Algorithm"), text) << int{code};
    }
    const std::pair<std::uint8_t, const char*> kinds[] = {
        {0, "Shot"}, {1, "Putt"}, {2, "Shot"}, {255, "Shot"}};
    for (const auto& [isPutt, kind] : kinds) {
        HLX::ShotSnapshot snapshot = hlx_test::SessionOnly();
        snapshot.Shot.IsPutt = isPutt;
        const Members members = Build(snapshot);
        ASSERT_FALSE(members.empty());
        EXPECT_EQ(members.back(), (std::pair<std::string, std::string>("ShotType", kind)))
            << int{isPutt};
    }
}

TEST(ShotMessage, VersionTexts) {
    const std::pair<HLX::VersionInfo, const char*> cases[] = {
        {{1, 2, 3, 7}, "1.2.3.7"},
        {{0, 0, 0, 0}, "0.0.0.0"},
        {{1, 2, 772, 7}, "1.2.772.7"},
        {{255, 255, 65535, 4294967295u}, "255.255.65535.4294967295"},
        {{10, 0, 100, 1000}, "10.0.100.1000"},
    };
    for (const auto& [version, text] : cases) {
        EXPECT_EQ(HLX::FormatVersionInfo(version), text);
        HLX::ShotSnapshot snapshot = hlx_test::SessionOnly();
        snapshot.Shot.Version = version;
        EXPECT_EQ(Find(Build(snapshot), "DeviceFirmwareVersion"), std::string(text));
    }
}

TEST(ShotMessage, TextsAreEscapedAndTheBodyStaysValidJson) {
    HLX::ShotSnapshot snapshot = hlx_test::SessionOnly();
    snapshot.SDKValidationToken = "tok\\en";
    snapshot.Shot.Device.DeviceType = std::string("A\0B", 3);
    snapshot.Shot.Device.DeviceSerialNumber = "S\"N";
    snapshot.Shot.Device.DeviceHardwareVersion = "H\nW\t\x1f\xc3\xa9";
    std::string body;
    const Members members = Build(snapshot, &body);
    EXPECT_NE(body.find(R"("SDKValidationToken":"tok\\en",)"), std::string::npos) << body;
    EXPECT_NE(body.find(R"("DeviceType":"A\u0000B",)"), std::string::npos) << body;
    EXPECT_NE(body.find(R"("DeviceSerialNumber":"S\"N",)"), std::string::npos) << body;
    EXPECT_NE(body.find("\"DeviceHardwareVersion\":\"H\\nW\\t\\u001f\xc3\xa9\","),
              std::string::npos)
        << body;
    // Decoding gives the stored bytes back.
    EXPECT_EQ(Find(members, "SDKValidationToken"), snapshot.SDKValidationToken);
    EXPECT_EQ(Find(members, "DeviceType"), snapshot.Shot.Device.DeviceType);
    EXPECT_EQ(Find(members, "DeviceSerialNumber"), snapshot.Shot.Device.DeviceSerialNumber);
    EXPECT_EQ(Find(members, "DeviceHardwareVersion"), snapshot.Shot.Device.DeviceHardwareVersion);
    EXPECT_EQ(members.size(), 11u);
}

// Device texts in the host's code page: bytes that are not UTF-8 are written
// as \u00XX, so the body stays JSON and each byte can be read back; UTF-8
// texts keep their bytes.
TEST(ShotMessage, CodePageTextsAreEscapedAndUtf8TextsKeepTheirBytes) {
    HLX::ShotSnapshot snapshot = hlx_test::SessionOnly();
    snapshot.Shot.Device.DeviceType = "\xc4hnlich";                   // Latin-1
    snapshot.Shot.Device.DeviceSerialNumber = "LM-\xe9";              // Latin-1
    snapshot.Shot.Device.DeviceHardwareVersion = "HW \xc3\xa9 \x80";  // UTF-8, then a lone byte
    std::string body;
    const Members members = Build(snapshot, &body);
    EXPECT_NE(body.find(R"("DeviceType":"\u00c4hnlich",)"), std::string::npos) << body;
    EXPECT_NE(body.find(R"("DeviceSerialNumber":"LM-\u00e9",)"), std::string::npos) << body;
    EXPECT_NE(body.find("\"DeviceHardwareVersion\":\"HW \xc3\xa9 \\u0080\","), std::string::npos)
        << body;
    EXPECT_EQ(Find(members, "DeviceType"), snapshot.Shot.Device.DeviceType);
    EXPECT_EQ(Find(members, "DeviceSerialNumber"), snapshot.Shot.Device.DeviceSerialNumber);
    EXPECT_EQ(Find(members, "DeviceHardwareVersion"), snapshot.Shot.Device.DeviceHardwareVersion);
}

}  // namespace
