// The one shot being collected for upload, in the host's units.
#ifndef HLX_SHOT_PENDING_SHOT_H
#define HLX_SHOT_PENDING_SHOT_H

#include <cstdint>

#include "device/device_texts.h"
#include "hlx/device_info.h"
#include "hlx/host_records.h"

namespace HLX {

// A float holding NotMeasured, or an Algorithm of NoAlgorithm, has no value:
// the shot message leaves its member out.
constexpr float NotMeasured = kNotMeasured;
constexpr std::uint8_t NoAlgorithm = kNoAlgorithm;

// Which follow-up records a shot has taken in (PendingShot::FollowUps).
constexpr std::uint8_t kSpinFollowUp = 1;
constexpr std::uint8_t kClubFollowUp = 2;
constexpr std::uint8_t kPuttBallFollowUp = 4;
constexpr std::uint8_t kPuttDownswingFollowUp = 8;

// A default-made PendingShot is the empty state.
struct PendingShot {
    DeviceTexts Device;
    VersionInfo Version;
    float BallSpeed_MS = NotMeasured;
    float Elevation_DEG = NotMeasured;
    float Azimuth_DEG = NotMeasured;
    float BackSpin_RPM = NotMeasured;
    float SideSpin_RPM = NotMeasured;
    float ClubSpeed_MS = NotMeasured;
    float ClubSpeedAtImpact_MS = NotMeasured;
    float AngleOfAttack_DEG = NotMeasured;
    float ClubPath_DEG = NotMeasured;
    float FaceToTarget_DEG = NotMeasured;
    float Lie_DEG = NotMeasured;
    float Loft_DEG = NotMeasured;
    float FaceImpactHorizontal_MM = NotMeasured;
    float FaceImpactVertical_MM = NotMeasured;
    float FAxis_DEG = NotMeasured;
    float ClosureRate_DEGS = NotMeasured;
    float LaunchSpinTotal_RPM = NotMeasured;
    float LaunchSpinAxis_DEG = NotMeasured;
    float FlightCarryDistance_M = NotMeasured;  // millimetres
    float IdealBallSpeed_RPM = NotMeasured;
    float SkidDistance_MM = NotMeasured;
    float FullRoll_RPM = NotMeasured;
    float FlightTotalDistance_M = NotMeasured;  // millimetres
    float AzimuthDeflection_DEG = NotMeasured;
    float DecelerationAfterRoll_MS2 = NotMeasured;
    float Stimp_M = NotMeasured;  // feet
    float TimeToFullRoll_S = NotMeasured;
    std::uint8_t Algorithm = NoAlgorithm;
    std::uint8_t IsPutt = 0;  // 1 for a putt
    std::uint8_t FollowUps = 0;
};

}  // namespace HLX

#endif
