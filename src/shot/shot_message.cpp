#include "shot/shot_message.h"

#include <cmath>
#include <utility>

#include "core/service_core.h"
#include "shot/json_text.h"

namespace HLX {

namespace {

// Unit conversions. The two single-precision ones are applied in single
// precision and the result widened for printing, so 100 mph reads 44.703999.
constexpr float kMetresPerSecondPerMph = 0.44704f;
constexpr float kMillimetresPerMetre = 1000.0f;
constexpr double kMetresPerFoot = 0.3048;

// Writes members in order: each is "key":"value" followed by ",\n", and the
// last one closes the object instead.
class MessageWriter {
  public:
    MessageWriter() {
        body_.reserve(1536);
        body_ += '{';
    }

    void Text(const char* key, const ByteString& value) {
        Open(key);
        AppendJsonEscaped(body_, value);
        body_ += "\",\n";
    }

    // A numeric member, left out when `field` holds NotMeasured; `value` is
    // the field after its unit conversion.
    void Real(const char* key, float field, double value) {
        if (field != NotMeasured) {
            Text(key, FormatReal(value));
        }
    }
    void Real(const char* key, float field) { Real(key, field, field); }

    ByteString Finish(const char* key, const char* value) {
        Open(key);
        body_ += value;
        body_ += "\"}";
        return std::move(body_);
    }

  private:
    void Open(const char* key) {
        body_ += '"';
        body_ += key;
        body_ += "\":\"";
    }

    ByteString body_;
};

}  // namespace

ByteString FormatVersionInfo(const VersionInfo& version) {
    return FormatUnsigned(version.Major) + '.' + FormatUnsigned(version.Minor) + '.' +
           FormatUnsigned(version.Build) + '.' + FormatUnsigned(version.Revision);
}

ByteString BuildShotMessage(const ShotSnapshot& snapshot) {
    const PendingShot& shot = snapshot.Shot;
    MessageWriter m;
    m.Text("SDKValidationToken", snapshot.SDKValidationToken);
    m.Text("SessionGuid", snapshot.SessionGuid);
    m.Text("Company", snapshot.Company);
    m.Text("Facility", snapshot.Facility);
    m.Text("BayID", snapshot.BayID);
    m.Text("DeviceType", shot.Device.DeviceType);
    m.Text("DeviceSerialNumber", shot.Device.DeviceSerialNumber);
    m.Text("DeviceFirmwareVersion", FormatVersionInfo(shot.Version));
    m.Text("DeviceHardwareVersion", shot.Device.DeviceHardwareVersion);
    m.Text("CallerApplication", "SDK");

    m.Real("BallSpeed_MS", shot.BallSpeed_MS, shot.BallSpeed_MS * kMetresPerSecondPerMph);
    m.Real("Azimuth_DEG", shot.Azimuth_DEG);
    m.Real("Elevation_DEG", shot.Elevation_DEG);
    m.Real("BackSpin_RPM", shot.BackSpin_RPM);
    m.Real("SideSpin_RPM", shot.SideSpin_RPM);
    m.Real("ClubSpeed_MS", shot.ClubSpeed_MS, shot.ClubSpeed_MS * kMetresPerSecondPerMph);
    // Ball over club speed, both in mph. Left out when either is unmeasured
    // or the quotient is not finite (a club speed of 0).
    if (shot.ClubSpeed_MS != NotMeasured && shot.BallSpeed_MS != NotMeasured) {
        const float efficiency = shot.BallSpeed_MS / shot.ClubSpeed_MS;
        if (std::isfinite(efficiency)) {
            m.Text("Efficiency", FormatReal(efficiency));
        }
    }
    m.Real("ClubSpeedAtImpact_MS", shot.ClubSpeedAtImpact_MS,
           shot.ClubSpeedAtImpact_MS * kMetresPerSecondPerMph);
    m.Real("AngleOfAttack_DEG", shot.AngleOfAttack_DEG);
    m.Real("ClubPath_DEG", shot.ClubPath_DEG);
    m.Real("FaceToTarget_DEG", shot.FaceToTarget_DEG);
    m.Real("Lie_DEG", shot.Lie_DEG);
    m.Real("Loft_DEG", shot.Loft_DEG);
    m.Real("FaceImpactHorizontal_MM", shot.FaceImpactHorizontal_MM);
    m.Real("FaceImpactVertical_MM", shot.FaceImpactVertical_MM);
    m.Real("FAxis_DEG", shot.FAxis_DEG);
    m.Real("ClosureRate_DEGS", shot.ClosureRate_DEGS);
    if (shot.Algorithm != NoAlgorithm) {
        m.Text("Algorithm", FormatUnsigned(shot.Algorithm));
    }

    m.Real("LaunchSpinTotal_RPM", shot.LaunchSpinTotal_RPM);
    m.Real("LaunchSpinAxis_DEG", shot.LaunchSpinAxis_DEG);
    m.Real("FlightCarryDistance_M", shot.FlightCarryDistance_M,
           shot.FlightCarryDistance_M / kMillimetresPerMetre);
    m.Real("IdealBallSpeed_RPM", shot.IdealBallSpeed_RPM);
    m.Real("SkidDistance_MM", shot.SkidDistance_MM);
    m.Real("FullRoll_RPM", shot.FullRoll_RPM);
    m.Real("FlightTotalDistance_M", shot.FlightTotalDistance_M,
           shot.FlightTotalDistance_M / kMillimetresPerMetre);
    m.Real("AzimuthDeflection_DEG", shot.AzimuthDeflection_DEG);
    m.Real("DecelerationAfterRoll_MS2", shot.DecelerationAfterRoll_MS2);
    // The green speed alone is converted in double precision.
    m.Real("Stimp_M", shot.Stimp_M, static_cast<double>(shot.Stimp_M) * kMetresPerFoot);
    m.Real("TimeToFullRoll_S", shot.TimeToFullRoll_S);

    return m.Finish("ShotType", shot.IsPutt == 1 ? "Putt" : "Shot");
}

bool ServiceCore::PostShotMessage(const ShotSnapshot& snapshot) {
    return PostJson("/api/shot/sdkshot", "Content-Type: application/json\r\n",
                    BuildShotMessage(snapshot));
}

}  // namespace HLX
