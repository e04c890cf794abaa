// Snapshots and member lists shared by the shot message suites.
#ifndef HLX_TESTS_SHOT_MESSAGE_FIXTURES_H
#define HLX_TESTS_SHOT_MESSAGE_FIXTURES_H

#include <string>
#include <vector>

#include "shot/upload_state.h"

namespace hlx_test {

// The session texts a library has at load (with an empty token).
inline HLX::ShotSnapshot SessionOnly() {
    HLX::ShotSnapshot snapshot;
    snapshot.Company = "Corvantis Zizere";
    snapshot.Facility = "Corvantis Range";
    snapshot.BayID = "10";
    return snapshot;
}

// The session texts and device "LM-2", "SN123", "HW 1.0", version 1.2.3.7.
inline HLX::ShotSnapshot SessionAndDevice() {
    HLX::ShotSnapshot snapshot = SessionOnly();
    snapshot.Shot.Device.DeviceType = "LM-2";
    snapshot.Shot.Device.DeviceSerialNumber = "SN123";
    snapshot.Shot.Device.DeviceHardwareVersion = "HW 1.0";
    snapshot.Shot.Version = HLX::VersionInfo{1, 2, 3, 7};
    return snapshot;
}

// The full shot with spin and club data whose body is kFullShotBody.
inline HLX::ShotSnapshot FullShot() {
    HLX::ShotSnapshot snapshot = SessionAndDevice();
    HLX::PendingShot& s = snapshot.Shot;
    s.BallSpeed_MS = 150;
    s.Azimuth_DEG = 1.5f;
    s.Elevation_DEG = 10;
    s.BackSpin_RPM = 3000;
    s.SideSpin_RPM = -250.5f;
    s.ClubSpeed_MS = 100;
    s.ClubSpeedAtImpact_MS = 98;
    s.AngleOfAttack_DEG = -3.25f;
    s.ClubPath_DEG = 2;
    s.FaceToTarget_DEG = 1;
    s.Lie_DEG = 60;
    s.Loft_DEG = 20.5f;
    s.FaceImpactHorizontal_MM = 3.5f;
    s.FaceImpactVertical_MM = -1.25f;
    s.FAxis_DEG = 4.75f;
    s.ClosureRate_DEGS = 1200;
    return snapshot;
}

inline const char* const kFullShotBody = R"({"SDKValidationToken":"",
"SessionGuid":"",
"Company":"Corvantis Zizere",
"Facility":"Corvantis Range",
"BayID":"10",
"DeviceType":"LM-2",
"DeviceSerialNumber":"SN123",
"DeviceFirmwareVersion":"1.2.3.7",
"DeviceHardwareVersion":"HW 1.0",
"CallerApplication":"SDK",
"BallSpeed_MS":"67.056000",
"Azimuth_DEG":"1.500000",
"Elevation_DEG":"10.000000",
"BackSpin_RPM":"3000.000000",
"SideSpin_RPM":"-250.500000",
"ClubSpeed_MS":"44.703999",
"Efficiency":"1.500000",
"ClubSpeedAtImpact_MS":"43.809917",
"AngleOfAttack_DEG":"-3.250000",
"ClubPath_DEG":"2.000000",
"FaceToTarget_DEG":"1.000000",
"Lie_DEG":"60.000000",
"Loft_DEG":"20.500000",
"FaceImpactHorizontal_MM":"3.500000",
"FaceImpactVertical_MM":"-1.250000",
"FAxis_DEG":"4.750000",
"ClosureRate_DEGS":"1200.000000",
"ShotType":"Shot"})";

// Every member a message can carry, in message order.
inline const std::vector<std::string> kAllKeys = {"SDKValidationToken",
                                                  "SessionGuid",
                                                  "Company",
                                                  "Facility",
                                                  "BayID",
                                                  "DeviceType",
                                                  "DeviceSerialNumber",
                                                  "DeviceFirmwareVersion",
                                                  "DeviceHardwareVersion",
                                                  "CallerApplication",
                                                  "BallSpeed_MS",
                                                  "Azimuth_DEG",
                                                  "Elevation_DEG",
                                                  "BackSpin_RPM",
                                                  "SideSpin_RPM",
                                                  "ClubSpeed_MS",
                                                  "Efficiency",
                                                  "ClubSpeedAtImpact_MS",
                                                  "AngleOfAttack_DEG",
                                                  "ClubPath_DEG",
                                                  "FaceToTarget_DEG",
                                                  "Lie_DEG",
                                                  "Loft_DEG",
                                                  "FaceImpactHorizontal_MM",
                                                  "FaceImpactVertical_MM",
                                                  "FAxis_DEG",
                                                  "ClosureRate_DEGS",
                                                  "Algorithm",
                                                  "LaunchSpinTotal_RPM",
                                                  "LaunchSpinAxis_DEG",
                                                  "FlightCarryDistance_M",
                                                  "IdealBallSpeed_RPM",
                                                  "SkidDistance_MM",
                                                  "FullRoll_RPM",
                                                  "FlightTotalDistance_M",
                                                  "AzimuthDeflection_DEG",
                                                  "DecelerationAfterRoll_MS2",
                                                  "Stimp_M",
                                                  "TimeToFullRoll_S",
                                                  "ShotType"};

// Every float of the pending shot set to `value`.
inline void SetAllFloats(HLX::PendingShot& s, float value) {
    for (float* f : {&s.BallSpeed_MS,
                     &s.Elevation_DEG,
                     &s.Azimuth_DEG,
                     &s.BackSpin_RPM,
                     &s.SideSpin_RPM,
                     &s.ClubSpeed_MS,
                     &s.ClubSpeedAtImpact_MS,
                     &s.AngleOfAttack_DEG,
                     &s.ClubPath_DEG,
                     &s.FaceToTarget_DEG,
                     &s.Lie_DEG,
                     &s.Loft_DEG,
                     &s.FaceImpactHorizontal_MM,
                     &s.FaceImpactVertical_MM,
                     &s.FAxis_DEG,
                     &s.ClosureRate_DEGS,
                     &s.LaunchSpinTotal_RPM,
                     &s.LaunchSpinAxis_DEG,
                     &s.FlightCarryDistance_M,
                     &s.IdealBallSpeed_RPM,
                     &s.SkidDistance_MM,
                     &s.FullRoll_RPM,
                     &s.FlightTotalDistance_M,
                     &s.AzimuthDeflection_DEG,
                     &s.DecelerationAfterRoll_MS2,
                     &s.Stimp_M,
                     &s.TimeToFullRoll_S}) {
        *f = value;
    }
}

}  // namespace hlx_test

#endif
