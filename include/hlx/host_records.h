// Fixed-layout measurement records that a host hands to the shot exports.
//
// Every measurement is a little-endian IEEE 754 single-precision float in the
// unit named by its suffix as the device reports it (speeds in miles per hour,
// putt distances in millimetres, green speed in feet). A field holding
// HLX::kNotMeasured (the largest finite float) counts as "no value".
#ifndef HLX_HOST_RECORDS_H
#define HLX_HOST_RECORDS_H

#include <stddef.h>
#include <stdint.h>

namespace HLX {

// Bit pattern 0x7F7FFFFF: FLT_MAX.
constexpr float kNotMeasured = 3.40282346638528859811704183484516925440e+38f;
// Algorithm code meaning "none".
constexpr uint8_t kNoAlgorithm = 255;

// The launch of a full shot: three floats with no gaps between them. The shot fuzz target passes
// these three fields, in this order, to OpenShot.
struct BallData {
    float BallSpeed_MS;
    float Azimuth_DEG;
    float Elevation_DEG;
};

// Opens a putt; same layout as BallData.
struct PuttBallLaunch {
    // PuttBallLaunch is a distinct type, so a BallData pointer does not convert to it implicitly.
    // The static_asserts below pin both records to the same offsets 0, 4 and 8.
    float BallSpeed_MS;
    float Azimuth_DEG;
    float Elevation_DEG;
};

// In the shot fuzz target, bits 0 and 1 of the 16-bit mask mark back spin and side spin as
// unmeasured.
struct SpinData {
    float BackSpin_RPM;
    float SideSpin_RPM;
};

// Twelve floats, so every field falls within the fuzz target's 16-bit mask of unmeasured fields.
struct ClubData {
    float ClubSpeed_MS;
    float ClubSpeedAtImpact_MS;
    float AngleOfAttack_DEG;
    float ClubPath_DEG;
    float FaceToTarget_DEG;
    float Lie_DEG;
    float Loft_DEG;
    float FaceImpactHorizontal_MM;
    float FaceImpactVertical_MM;
    float FAxis_DEG;
    float Reserved;  // accepted and ignored
    float ClosureRate_DEGS;
};

// Thirteen floats with no gaps. Field k starts at byte 4k, so TimeToFullRoll_S is field 12 at byte
// 48.
struct PuttBallData {
    float BallSpeed_MS;
    float Elevation_DEG;
    float LaunchSpinTotal_RPM;
    float LaunchSpinAxis_DEG;
    float FlightCarryDistance_M;  // millimetres
    float IdealBallSpeed_RPM;
    float SkidDistance_MM;
    float FullRoll_RPM;
    float FlightTotalDistance_M;  // millimetres
    float AzimuthDeflection_DEG;
    float DecelerationAfterRoll_MS2;
    float Stimp_M;  // feet
    float TimeToFullRoll_S;
};

// The fuzz target's mask treats the record as ten 4-byte fields. Field 9 covers Algorithm and
// Padding together, so marking it unmeasured writes the bytes of kNotMeasured there. On a
// little-endian machine the first of those bytes is 0xFF, which equals kNoAlgorithm (255).
struct PuttDownswingData {
    float ClubSpeed_MS;
    float AngleOfAttack_DEG;
    float ClubPath_DEG;
    float FaceToTarget_DEG;
    float Lie_DEG;
    float Loft_DEG;
    float FaceImpactHorizontal_MM;
    float FaceImpactVertical_MM;
    float ClosureRate_DEGS;
    uint8_t Algorithm;  // kNoAlgorithm when none
    // Naming the three trailing bytes makes the tail of the record explicit members rather than
    // hidden padding. That gives 37 bytes plus 3, for 40.
    uint8_t Padding[3];
};

// The layouts are part of the interface.
static_assert(sizeof(BallData) == 12, "BallData layout");
// Sizes alone would not catch two same-typed fields swapped. Checking each offset makes any
// reordering or inserted padding fail the build.
static_assert(offsetof(BallData, Azimuth_DEG) == 4 && offsetof(BallData, Elevation_DEG) == 8,
              "BallData layout");
static_assert(sizeof(PuttBallLaunch) == 12, "PuttBallLaunch layout");
static_assert(offsetof(PuttBallLaunch, Azimuth_DEG) == 4 &&
                  offsetof(PuttBallLaunch, Elevation_DEG) == 8,
              "PuttBallLaunch layout");
static_assert(sizeof(SpinData) == 8 && offsetof(SpinData, SideSpin_RPM) == 4, "SpinData layout");
// Twelve floats of 4 bytes each: 48.
static_assert(sizeof(ClubData) == 48, "ClubData layout");
static_assert(offsetof(ClubData, ClubSpeedAtImpact_MS) == 4 &&
                  offsetof(ClubData, AngleOfAttack_DEG) == 8 &&
                  offsetof(ClubData, ClubPath_DEG) == 12 &&
                  offsetof(ClubData, FaceToTarget_DEG) == 16 && offsetof(ClubData, Lie_DEG) == 20 &&
                  offsetof(ClubData, Loft_DEG) == 24 &&
                  offsetof(ClubData, FaceImpactHorizontal_MM) == 28 &&
                  offsetof(ClubData, FaceImpactVertical_MM) == 32 &&
                  offsetof(ClubData, FAxis_DEG) == 36 && offsetof(ClubData, Reserved) == 40 &&
                  offsetof(ClubData, ClosureRate_DEGS) == 44,
              "ClubData layout");
// Thirteen floats of 4 bytes each: 52.
static_assert(sizeof(PuttBallData) == 52, "PuttBallData layout");
static_assert(offsetof(PuttBallData, Elevation_DEG) == 4 &&
                  offsetof(PuttBallData, LaunchSpinTotal_RPM) == 8 &&
                  offsetof(PuttBallData, LaunchSpinAxis_DEG) == 12 &&
                  offsetof(PuttBallData, FlightCarryDistance_M) == 16 &&
                  offsetof(PuttBallData, IdealBallSpeed_RPM) == 20 &&
                  offsetof(PuttBallData, SkidDistance_MM) == 24 &&
                  offsetof(PuttBallData, FullRoll_RPM) == 28 &&
                  offsetof(PuttBallData, FlightTotalDistance_M) == 32 &&
                  offsetof(PuttBallData, AzimuthDeflection_DEG) == 36 &&
                  offsetof(PuttBallData, DecelerationAfterRoll_MS2) == 40 &&
                  offsetof(PuttBallData, Stimp_M) == 44 &&
                  offsetof(PuttBallData, TimeToFullRoll_S) == 48,
              "PuttBallData layout");
// Nine floats fill bytes 0 to 35, Algorithm sits at 36, and Padding fills 37 to 39, for 40 in all.
static_assert(sizeof(PuttDownswingData) == 40, "PuttDownswingData layout");
static_assert(offsetof(PuttDownswingData, AngleOfAttack_DEG) == 4 &&
                  offsetof(PuttDownswingData, ClubPath_DEG) == 8 &&
                  offsetof(PuttDownswingData, FaceToTarget_DEG) == 12 &&
                  offsetof(PuttDownswingData, Lie_DEG) == 16 &&
                  offsetof(PuttDownswingData, Loft_DEG) == 20 &&
                  offsetof(PuttDownswingData, FaceImpactHorizontal_MM) == 24 &&
                  offsetof(PuttDownswingData, FaceImpactVertical_MM) == 28 &&
                  offsetof(PuttDownswingData, ClosureRate_DEGS) == 32 &&
                  offsetof(PuttDownswingData, Algorithm) == 36,
              "PuttDownswingData layout");

}  // namespace HLX

#endif
