// Shot message bodies written by hand in the library's exact text form: one
// member per line, nothing between members but a comma and a line feed.
#ifndef HLX_TESTS_TOOLS_SHOT_MESSAGES_H
#define HLX_TESTS_TOOLS_SHOT_MESSAGES_H

#include <stdexcept>
#include <string>

namespace shot_messages {

inline const std::string kBallOnly = R"({"SDKValidationToken":"",
"SessionGuid":"",
"Company":"Corvantis Zizere",
"Facility":"Corvantis Range",
"BayID":"10",
"DeviceType":"LM-2",
"DeviceSerialNumber":"LM2-000123",
"DeviceFirmwareVersion":"1.2.3.7",
"DeviceHardwareVersion":"HW-B",
"CallerApplication":"SDK",
"BallSpeed_MS":"44.703999",
"Azimuth_DEG":"-1.200000",
"Elevation_DEG":"12.500000",
"ShotType":"Shot"})";

inline const std::string kFullShot = R"({"SDKValidationToken":"tok-7",
"SessionGuid":"",
"Company":"Corvantis Zizere",
"Facility":"Corvantis Range",
"BayID":"10",
"DeviceType":"LM-2",
"DeviceSerialNumber":"LM2-000123",
"DeviceFirmwareVersion":"4294967295.0.10.7",
"DeviceHardwareVersion":"HW-B",
"CallerApplication":"SDK",
"BallSpeed_MS":"67.056000",
"Azimuth_DEG":"0.000000",
"Elevation_DEG":"-0.000000",
"BackSpin_RPM":"3000.000000",
"SideSpin_RPM":"-250.500000",
"ClubSpeed_MS":"44.703999",
"Efficiency":"1.500000",
"ClubSpeedAtImpact_MS":"44.256962",
"AngleOfAttack_DEG":"-2.500000",
"ClubPath_DEG":"1.250000",
"FaceToTarget_DEG":"0.750000",
"Lie_DEG":"60.000000",
"Loft_DEG":"10.500000",
"FaceImpactHorizontal_MM":"3.000000",
"FaceImpactVertical_MM":"-1.000000",
"FAxis_DEG":"2.000000",
"ClosureRate_DEGS":"1500.000000",
"ShotType":"Shot"})";

inline const std::string kPutt = R"({"SDKValidationToken":"",
"SessionGuid":"",
"Company":"Corvantis Zizere",
"Facility":"Corvantis Range",
"BayID":"10",
"DeviceType":"LM-2",
"DeviceSerialNumber":"LM2-000123",
"DeviceFirmwareVersion":"0.0.0.0",
"DeviceHardwareVersion":"HW-B",
"CallerApplication":"SDK",
"BallSpeed_MS":"2.235200",
"Azimuth_DEG":"0.500000",
"Elevation_DEG":"1.000000",
"ClubSpeed_MS":"1.788160",
"Efficiency":"1.250000",
"AngleOfAttack_DEG":"0.250000",
"ClubPath_DEG":"-0.500000",
"FaceToTarget_DEG":"0.100000",
"Lie_DEG":"70.000000",
"Loft_DEG":"3.000000",
"FaceImpactHorizontal_MM":"1.000000",
"FaceImpactVertical_MM":"0.000000",
"ClosureRate_DEGS":"100.000000",
"Algorithm":"0",
"LaunchSpinTotal_RPM":"50.000000",
"LaunchSpinAxis_DEG":"2.000000",
"FlightCarryDistance_M":"1.234000",
"IdealBallSpeed_RPM":"40.000000",
"SkidDistance_MM":"120.000000",
"FullRoll_RPM":"60.000000",
"FlightTotalDistance_M":"3.400000",
"AzimuthDeflection_DEG":"0.200000",
"DecelerationAfterRoll_MS2":"0.600000",
"Stimp_M":"3.048000",
"TimeToFullRoll_S":"0.400000",
"ShotType":"Putt"})";

// Every float absent and Algorithm 255: the ten text members and the kind.
inline const std::string kEmptyState = R"({"SDKValidationToken":"",
"SessionGuid":"",
"Company":"Corvantis Zizere",
"Facility":"Corvantis Range",
"BayID":"10",
"DeviceType":"",
"DeviceSerialNumber":"",
"DeviceFirmwareVersion":"0.0.0.0",
"DeviceHardwareVersion":"",
"CallerApplication":"SDK",
"ShotType":"Shot"})";

// The body with the first occurrence of from replaced; a table entry whose
// text is not there is a mistake in the test.
inline std::string Replaced(std::string body, const std::string& from, const std::string& to) {
    const auto at = body.find(from);
    if (at == std::string::npos) {
        throw std::logic_error("not in the body: " + from);
    }
    return body.replace(at, from.size(), to);
}

}  // namespace shot_messages

#endif
