#include "shot_members.h"

namespace hlx_tools {

namespace {

constexpr MemberRule Text(std::string_view key) {
    return {key, ValueForm::kText, true};
}
constexpr MemberRule Real(std::string_view key) {
    return {key, ValueForm::kReal, false};
}

constexpr std::array<MemberRule, kShotMemberCount> kRules = {{
    Text("SDKValidationToken"),
    Text("SessionGuid"),
    Text("Company"),
    Text("Facility"),
    Text("BayID"),
    Text("DeviceType"),
    Text("DeviceSerialNumber"),
    {"DeviceFirmwareVersion", ValueForm::kVersion, true},
    Text("DeviceHardwareVersion"),
    {"CallerApplication", ValueForm::kCaller, true},
    Real("BallSpeed_MS"),
    Real("Azimuth_DEG"),
    Real("Elevation_DEG"),
    Real("BackSpin_RPM"),
    Real("SideSpin_RPM"),
    Real("ClubSpeed_MS"),
    {"Efficiency", ValueForm::kEfficiency, false},
    Real("ClubSpeedAtImpact_MS"),
    Real("AngleOfAttack_DEG"),
    Real("ClubPath_DEG"),
    Real("FaceToTarget_DEG"),
    Real("Lie_DEG"),
    Real("Loft_DEG"),
    Real("FaceImpactHorizontal_MM"),
    Real("FaceImpactVertical_MM"),
    Real("FAxis_DEG"),
    Real("ClosureRate_DEGS"),
    {"Algorithm", ValueForm::kInteger, false},
    Real("LaunchSpinTotal_RPM"),
    Real("LaunchSpinAxis_DEG"),
    Real("FlightCarryDistance_M"),
    Real("IdealBallSpeed_RPM"),
    Real("SkidDistance_MM"),
    Real("FullRoll_RPM"),
    Real("FlightTotalDistance_M"),
    Real("AzimuthDeflection_DEG"),
    Real("DecelerationAfterRoll_MS2"),
    Real("Stimp_M"),
    Real("TimeToFullRoll_S"),
    {"ShotType", ValueForm::kShotType, true},
}};

}  // namespace

const std::array<MemberRule, kShotMemberCount>& ShotMemberRules() {
    return kRules;
}

std::optional<std::size_t> ShotMemberPosition(std::string_view key) {
    for (std::size_t i = 0; i < kRules.size(); ++i) {
        if (kRules[i].key == key) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace hlx_tools
