// The six host records, laid out byte for byte as in hlx/host_records.h.
//
// The members keep their C++ names, so that code and documentation written
// against the C++ headers read the same. Several suffixes do not name the
// unit: speeds ending in _MS are miles per hour, the putt distances
// FlightCarryDistance_M and FlightTotalDistance_M are millimetres and Stimp_M
// is feet; each member's comment gives its unit.
using System.Runtime.InteropServices;

namespace Corvantis.Sdk {
    /// <summary>Markers for values the device did not report.</summary>
    public static class Measurement {
        /// <summary>
        /// The largest finite float (bit pattern 0x7F7FFFFF, C++ <c>HLX::kNotMeasured</c>): a
        /// field holding it counts as no value and is left out of the shot message.
        /// </summary>
        public const float NotMeasured = float.MaxValue;

        /// <summary>
        /// <see cref="PuttDownswingData.Algorithm"/> when no algorithm is named (C++
        /// <c>HLX::kNoAlgorithm</c>).
        /// </summary>
        public const byte NoAlgorithm = 255;
    }

    /// <summary>
    /// Opens a full shot (C++ <c>HLX::BallData</c>, 12 bytes). <c>new BallData()</c> holds
    /// zeros, which count as measured: start from <see cref="Create"/>.
    /// </summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct BallData {
        /// <summary>Ball speed, mph (<c>BallSpeed_MS</c>).</summary>
        public float BallSpeed_MS;

        /// <summary>Horizontal launch angle, degrees (<c>Azimuth_DEG</c>).</summary>
        public float Azimuth_DEG;

        /// <summary>Vertical launch angle, degrees (<c>Elevation_DEG</c>).</summary>
        public float Elevation_DEG;

        /// <summary>A record; values not given are NotMeasured.</summary>
        public static BallData Create(float ballSpeedMph = Measurement.NotMeasured,
                                      float azimuthDeg = Measurement.NotMeasured,
                                      float elevationDeg = Measurement.NotMeasured) {
            return new BallData { BallSpeed_MS = ballSpeedMph, Azimuth_DEG = azimuthDeg,
                                  Elevation_DEG = elevationDeg };
        }
    }

    /// <summary>
    /// Opens a putt (C++ <c>HLX::PuttBallLaunch</c>, 12 bytes, the layout of
    /// <see cref="BallData"/>). Start from <see cref="Create"/>.
    /// </summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct PuttBallLaunch {
        /// <summary>Ball speed, mph (<c>BallSpeed_MS</c>).</summary>
        public float BallSpeed_MS;

        /// <summary>Horizontal launch angle, degrees (<c>Azimuth_DEG</c>).</summary>
        public float Azimuth_DEG;

        /// <summary>Vertical launch angle, degrees (<c>Elevation_DEG</c>).</summary>
        public float Elevation_DEG;

        /// <summary>A record; values not given are NotMeasured.</summary>
        public static PuttBallLaunch Create(float ballSpeedMph = Measurement.NotMeasured,
                                            float azimuthDeg = Measurement.NotMeasured,
                                            float elevationDeg = Measurement.NotMeasured) {
            return new PuttBallLaunch { BallSpeed_MS = ballSpeedMph, Azimuth_DEG = azimuthDeg,
                                        Elevation_DEG = elevationDeg };
        }
    }

    /// <summary>
    /// Spin of a full shot (C++ <c>HLX::SpinData</c>, 8 bytes). Start from
    /// <see cref="Create"/>.
    /// </summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct SpinData {
        /// <summary>Back spin, rpm (<c>BackSpin_RPM</c>).</summary>
        public float BackSpin_RPM;

        /// <summary>Side spin, rpm (<c>SideSpin_RPM</c>).</summary>
        public float SideSpin_RPM;

        /// <summary>A record; values not given are NotMeasured.</summary>
        public static SpinData Create(float backSpinRpm = Measurement.NotMeasured,
                                      float sideSpinRpm = Measurement.NotMeasured) {
            return new SpinData { BackSpin_RPM = backSpinRpm, SideSpin_RPM = sideSpinRpm };
        }
    }

    /// <summary>
    /// Club of a full shot (C++ <c>HLX::ClubData</c>, 48 bytes). Start from
    /// <see cref="Create"/>.
    /// </summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct ClubData {
        /// <summary>Club head speed, mph (<c>ClubSpeed_MS</c>).</summary>
        public float ClubSpeed_MS;

        /// <summary>Club head speed at impact, mph (<c>ClubSpeedAtImpact_MS</c>).</summary>
        public float ClubSpeedAtImpact_MS;

        /// <summary>Angle of attack, degrees (<c>AngleOfAttack_DEG</c>).</summary>
        public float AngleOfAttack_DEG;

        /// <summary>Club path, degrees (<c>ClubPath_DEG</c>).</summary>
        public float ClubPath_DEG;

        /// <summary>Face to target, degrees (<c>FaceToTarget_DEG</c>).</summary>
        public float FaceToTarget_DEG;

        /// <summary>Lie, degrees (<c>Lie_DEG</c>).</summary>
        public float Lie_DEG;

        /// <summary>Dynamic loft, degrees (<c>Loft_DEG</c>).</summary>
        public float Loft_DEG;

        /// <summary>Horizontal face impact, mm (<c>FaceImpactHorizontal_MM</c>).</summary>
        public float FaceImpactHorizontal_MM;

        /// <summary>Vertical face impact, mm (<c>FaceImpactVertical_MM</c>).</summary>
        public float FaceImpactVertical_MM;

        /// <summary>Face axis, degrees (<c>FAxis_DEG</c>).</summary>
        public float FAxis_DEG;

        /// <summary>Part of the layout; the library ignores it (<c>Reserved</c>).</summary>
        public float Reserved;

        /// <summary>Face closure rate, degrees per second (<c>ClosureRate_DEGS</c>).</summary>
        public float ClosureRate_DEGS;

        /// <summary>A record; values not given are NotMeasured.</summary>
        public static ClubData Create(float clubSpeedMph = Measurement.NotMeasured,
                                      float clubSpeedAtImpactMph = Measurement.NotMeasured,
                                      float angleOfAttackDeg = Measurement.NotMeasured,
                                      float clubPathDeg = Measurement.NotMeasured,
                                      float faceToTargetDeg = Measurement.NotMeasured,
                                      float lieDeg = Measurement.NotMeasured,
                                      float loftDeg = Measurement.NotMeasured,
                                      float faceImpactHorizontalMm = Measurement.NotMeasured,
                                      float faceImpactVerticalMm = Measurement.NotMeasured,
                                      float fAxisDeg = Measurement.NotMeasured,
                                      float closureRateDegPerS = Measurement.NotMeasured) {
            return new ClubData {
                ClubSpeed_MS = clubSpeedMph,
                ClubSpeedAtImpact_MS = clubSpeedAtImpactMph,
                AngleOfAttack_DEG = angleOfAttackDeg,
                ClubPath_DEG = clubPathDeg,
                FaceToTarget_DEG = faceToTargetDeg,
                Lie_DEG = lieDeg,
                Loft_DEG = loftDeg,
                FaceImpactHorizontal_MM = faceImpactHorizontalMm,
                FaceImpactVertical_MM = faceImpactVerticalMm,
                FAxis_DEG = fAxisDeg,
                Reserved = Measurement.NotMeasured,
                ClosureRate_DEGS = closureRateDegPerS,
            };
        }
    }

    /// <summary>
    /// Ball of a putt (C++ <c>HLX::PuttBallData</c>, 52 bytes). Its ball speed and elevation
    /// replace those of the <see cref="PuttBallLaunch"/>, so give them again. Start from
    /// <see cref="Create"/>.
    /// </summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct PuttBallData {
        /// <summary>Ball speed, mph (<c>BallSpeed_MS</c>).</summary>
        public float BallSpeed_MS;

        /// <summary>Vertical launch angle, degrees (<c>Elevation_DEG</c>).</summary>
        public float Elevation_DEG;

        /// <summary>Total launch spin, rpm (<c>LaunchSpinTotal_RPM</c>).</summary>
        public float LaunchSpinTotal_RPM;

        /// <summary>Launch spin axis, degrees (<c>LaunchSpinAxis_DEG</c>).</summary>
        public float LaunchSpinAxis_DEG;

        /// <summary>Carry distance, millimetres (<c>FlightCarryDistance_M</c>).</summary>
        public float FlightCarryDistance_M;

        /// <summary>Ideal ball speed, as the device reports it
        /// (<c>IdealBallSpeed_RPM</c>).</summary>
        public float IdealBallSpeed_RPM;

        /// <summary>Skid distance, millimetres (<c>SkidDistance_MM</c>).</summary>
        public float SkidDistance_MM;

        /// <summary>Spin at full roll, rpm (<c>FullRoll_RPM</c>).</summary>
        public float FullRoll_RPM;

        /// <summary>Total distance, millimetres (<c>FlightTotalDistance_M</c>).</summary>
        public float FlightTotalDistance_M;

        /// <summary>Azimuth deflection, degrees (<c>AzimuthDeflection_DEG</c>).</summary>
        public float AzimuthDeflection_DEG;

        /// <summary>Deceleration after full roll, m/s²
        /// (<c>DecelerationAfterRoll_MS2</c>).</summary>
        public float DecelerationAfterRoll_MS2;

        /// <summary>Green speed (stimp), feet (<c>Stimp_M</c>).</summary>
        public float Stimp_M;

        /// <summary>Time to full roll, seconds (<c>TimeToFullRoll_S</c>).</summary>
        public float TimeToFullRoll_S;

        /// <summary>A record; values not given are NotMeasured.</summary>
        public static PuttBallData Create(float ballSpeedMph = Measurement.NotMeasured,
                                          float elevationDeg = Measurement.NotMeasured,
                                          float launchSpinTotalRpm = Measurement.NotMeasured,
                                          float launchSpinAxisDeg = Measurement.NotMeasured,
                                          float carryDistanceMm = Measurement.NotMeasured,
                                          float idealBallSpeed = Measurement.NotMeasured,
                                          float skidDistanceMm = Measurement.NotMeasured,
                                          float fullRollRpm = Measurement.NotMeasured,
                                          float totalDistanceMm = Measurement.NotMeasured,
                                          float azimuthDeflectionDeg = Measurement.NotMeasured,
                                          float decelerationAfterRoll = Measurement.NotMeasured,
                                          float stimpFeet = Measurement.NotMeasured,
                                          float timeToFullRollS = Measurement.NotMeasured) {
            return new PuttBallData {
                BallSpeed_MS = ballSpeedMph,
                Elevation_DEG = elevationDeg,
                LaunchSpinTotal_RPM = launchSpinTotalRpm,
                LaunchSpinAxis_DEG = launchSpinAxisDeg,
                FlightCarryDistance_M = carryDistanceMm,
                IdealBallSpeed_RPM = idealBallSpeed,
                SkidDistance_MM = skidDistanceMm,
                FullRoll_RPM = fullRollRpm,
                FlightTotalDistance_M = totalDistanceMm,
                AzimuthDeflection_DEG = azimuthDeflectionDeg,
                DecelerationAfterRoll_MS2 = decelerationAfterRoll,
                Stimp_M = stimpFeet,
                TimeToFullRoll_S = timeToFullRollS,
            };
        }
    }

    /// <summary>
    /// Putter of a putt (C++ <c>HLX::PuttDownswingData</c>, 40 bytes). The record ends in
    /// <see cref="Algorithm"/> and three bytes of padding that the library reads too: the
    /// explicit size keeps them. Start from <see cref="Create"/>.
    /// </summary>
    [StructLayout(LayoutKind.Sequential, Size = 40)]
    public struct PuttDownswingData {
        /// <summary>Putter head speed, mph (<c>ClubSpeed_MS</c>).</summary>
        public float ClubSpeed_MS;

        /// <summary>Angle of attack, degrees (<c>AngleOfAttack_DEG</c>).</summary>
        public float AngleOfAttack_DEG;

        /// <summary>Putter path, degrees (<c>ClubPath_DEG</c>).</summary>
        public float ClubPath_DEG;

        /// <summary>Face to target, degrees (<c>FaceToTarget_DEG</c>).</summary>
        public float FaceToTarget_DEG;

        /// <summary>Lie, degrees (<c>Lie_DEG</c>).</summary>
        public float Lie_DEG;

        /// <summary>Dynamic loft, degrees (<c>Loft_DEG</c>).</summary>
        public float Loft_DEG;

        /// <summary>Horizontal face impact, mm (<c>FaceImpactHorizontal_MM</c>).</summary>
        public float FaceImpactHorizontal_MM;

        /// <summary>Vertical face impact, mm (<c>FaceImpactVertical_MM</c>).</summary>
        public float FaceImpactVertical_MM;

        /// <summary>Face closure rate, degrees per second (<c>ClosureRate_DEGS</c>).</summary>
        public float ClosureRate_DEGS;

        /// <summary>Algorithm code, or <see cref="Measurement.NoAlgorithm"/>
        /// (<c>Algorithm</c>).</summary>
        public byte Algorithm;

        /// <summary>
        /// A record whose values not given are <see cref="Measurement.NotMeasured"/>, with
        /// <see cref="Measurement.NoAlgorithm"/> unless an algorithm is given.
        /// </summary>
        public static PuttDownswingData Create(
            float clubSpeedMph = Measurement.NotMeasured,
            float angleOfAttackDeg = Measurement.NotMeasured,
            float clubPathDeg = Measurement.NotMeasured,
            float faceToTargetDeg = Measurement.NotMeasured, float lieDeg = Measurement.NotMeasured,
            float loftDeg = Measurement.NotMeasured,
            float faceImpactHorizontalMm = Measurement.NotMeasured,
            float faceImpactVerticalMm = Measurement.NotMeasured,
            float closureRateDegPerS = Measurement.NotMeasured,
            byte algorithm = Measurement.NoAlgorithm) {
            return new PuttDownswingData {
                ClubSpeed_MS = clubSpeedMph,
                AngleOfAttack_DEG = angleOfAttackDeg,
                ClubPath_DEG = clubPathDeg,
                FaceToTarget_DEG = faceToTargetDeg,
                Lie_DEG = lieDeg,
                Loft_DEG = loftDeg,
                FaceImpactHorizontal_MM = faceImpactHorizontalMm,
                FaceImpactVertical_MM = faceImpactVerticalMm,
                ClosureRate_DEGS = closureRateDegPerS,
                Algorithm = algorithm,
            };
        }
    }
}
