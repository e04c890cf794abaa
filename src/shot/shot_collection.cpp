/*
 * Turns the shot exports' raw inputs into the pending shot held in the shared UploadState.
 * ReadDevice copies the host's device buffers into texts the records own. OpenShot replaces the
 * whole pending shot and numbers the opening. The four Add functions then each merge one follow-up
 * record into whatever shot is pending. All writes to the state happen under its mutex. A
 * follow-up that comes before any OpenShot meets the default-made shot.
 */
#include "shot/shot_collection.h"

#include <mutex>
#include <utility>

#include "base/byte_buffer.h"

namespace HLX {

DeviceRecords ReadDevice(const DeviceParams& p) {
    DeviceRecords records;
    records.device.DeviceType = BytesFromBuffer(p.typeData, p.typeLength);
    records.device.DeviceSerialNumber = BytesFromBuffer(p.serialData, p.serialLength);
    records.device.DeviceHardwareVersion = BytesFromBuffer(p.hardwareData, p.hardwareLength);
    records.version = FirmwareVersion(p.firmwareWord, p.firmwareRevision);
    return records;
}

std::uint64_t OpenShot(UploadState& state, const LaunchValues& launch, DeviceRecords records,
                       std::uint8_t isPutt) {
    // Built outside the lock, so the mutex is held only for the swap; every field not set here
    // keeps its NotMeasured or zero default, which wipes the previous shot's follow-up values and
    // FollowUps bits.
    PendingShot shot;
    shot.BallSpeed_MS = launch.BallSpeed_MS;
    shot.Azimuth_DEG = launch.Azimuth_DEG;
    shot.Elevation_DEG = launch.Elevation_DEG;
    shot.Device = std::move(records.device);
    shot.Version = records.version;
    shot.IsPutt = isPutt;

    const std::lock_guard<std::mutex> lock(state.mutex);
    state.PendingShot = std::move(shot);
    state.ShotSent = false;
    // Pre-increment under the same lock: the first opening returns 1, and two concurrent openings
    // never get the same number.
    return ++state.OpenedShots;
}

namespace {

// The device guard, then `merge` on the pending shot: a containment test, so
// an empty pending serial number accepts every caller.
template <class Merge>
void AddToShot(UploadState& state, const ByteString& serial, Merge merge) {
    const std::lock_guard<std::mutex> lock(state.mutex);
    PendingShot& shot = state.PendingShot;
    // Containment, not equality: a pending serial "A12" accepts a caller serial "XA12Y", since
    // find locates it at index 1.
    if (serial.find(shot.Device.DeviceSerialNumber) == ByteString::npos) {
        return;
    }
    merge(shot);
}

}  // namespace

void AddSpinData(UploadState& state, const SpinData& spin, const ByteString& serial) {
    AddToShot(state, serial, [&spin](PendingShot& shot) {
        // OR-ing the bit means a second record of the same kind overwrites the values but leaves
        // FollowUps as it was.
        shot.FollowUps |= kSpinFollowUp;
        shot.BackSpin_RPM = spin.BackSpin_RPM;
        shot.SideSpin_RPM = spin.SideSpin_RPM;
    });
}

void AddClubData(UploadState& state, const ClubData& club, const ByteString& serial) {
    // The reserved float at offset 40 is never stored.
    AddToShot(state, serial, [&club](PendingShot& shot) {
        shot.FollowUps |= kClubFollowUp;
        shot.ClubSpeed_MS = club.ClubSpeed_MS;
        shot.ClubSpeedAtImpact_MS = club.ClubSpeedAtImpact_MS;
        shot.AngleOfAttack_DEG = club.AngleOfAttack_DEG;
        shot.ClubPath_DEG = club.ClubPath_DEG;
        shot.FaceToTarget_DEG = club.FaceToTarget_DEG;
        shot.Lie_DEG = club.Lie_DEG;
        shot.Loft_DEG = club.Loft_DEG;
        shot.FaceImpactHorizontal_MM = club.FaceImpactHorizontal_MM;
        shot.FaceImpactVertical_MM = club.FaceImpactVertical_MM;
        shot.FAxis_DEG = club.FAxis_DEG;
        shot.ClosureRate_DEGS = club.ClosureRate_DEGS;
    });
}

void AddPuttBallData(UploadState& state, const PuttBallData& putt, const ByteString& serial) {
    AddToShot(state, serial, [&putt](PendingShot& shot) {
        shot.FollowUps |= kPuttBallFollowUp;
        // Overwrites the ball speed and elevation that OpenShot stored from the launch, but leaves
        // Azimuth_DEG as opened.
        shot.BallSpeed_MS = putt.BallSpeed_MS;
        shot.Elevation_DEG = putt.Elevation_DEG;
        shot.LaunchSpinTotal_RPM = putt.LaunchSpinTotal_RPM;
        shot.LaunchSpinAxis_DEG = putt.LaunchSpinAxis_DEG;
        shot.FlightCarryDistance_M = putt.FlightCarryDistance_M;
        shot.IdealBallSpeed_RPM = putt.IdealBallSpeed_RPM;
        shot.SkidDistance_MM = putt.SkidDistance_MM;
        shot.FullRoll_RPM = putt.FullRoll_RPM;
        shot.FlightTotalDistance_M = putt.FlightTotalDistance_M;
        shot.AzimuthDeflection_DEG = putt.AzimuthDeflection_DEG;
        shot.DecelerationAfterRoll_MS2 = putt.DecelerationAfterRoll_MS2;
        shot.Stimp_M = putt.Stimp_M;
        shot.TimeToFullRoll_S = putt.TimeToFullRoll_S;
    });
}

void AddPuttDownswingData(UploadState& state, const PuttDownswingData& downswing,
                          const ByteString& serial) {
    AddToShot(state, serial, [&downswing](PendingShot& shot) {
        shot.FollowUps |= kPuttDownswingFollowUp;
        // Shares fields with AddClubData, so whichever merge runs last wins for them; FAxis_DEG
        // and ClubSpeedAtImpact_MS are not touched here.
        shot.ClubSpeed_MS = downswing.ClubSpeed_MS;
        shot.AngleOfAttack_DEG = downswing.AngleOfAttack_DEG;
        shot.ClubPath_DEG = downswing.ClubPath_DEG;
        shot.FaceToTarget_DEG = downswing.FaceToTarget_DEG;
        shot.Lie_DEG = downswing.Lie_DEG;
        shot.Loft_DEG = downswing.Loft_DEG;
        shot.FaceImpactHorizontal_MM = downswing.FaceImpactHorizontal_MM;
        shot.FaceImpactVertical_MM = downswing.FaceImpactVertical_MM;
        shot.ClosureRate_DEGS = downswing.ClosureRate_DEGS;
        shot.Algorithm = downswing.Algorithm;
    });
}

}  // namespace HLX
