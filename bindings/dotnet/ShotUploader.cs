// The six shot exports: a record and the device that measured it.
using System;

namespace Corvantis.Sdk {
    /// <summary>
    /// Hands shots to the library, which posts each one to the shot service from a background
    /// thread of this process: 10 s after <see cref="SendBall"/>, 15 s after
    /// <see cref="SendPuttLaunch"/>, so the process must still run then. The follow-up calls add
    /// their record to the open shot when its serial number occurs within theirs. Every call
    /// returns at once.
    /// </summary>
    public static class ShotUploader {
        private delegate void ShotExport<TRecord>(ref TRecord record, byte[] typeData,
                                                  uint typeLength, byte[] serialData,
                                                  uint serialLength, byte[] hardwareData,
                                                  uint hardwareLength, uint firmwareWord,
                                                  uint firmwareRevision);

        /// <summary>Opens a full shot (<c>SendBallData</c>).</summary>
        public static void SendBall(BallData record, Device device) {
            Send<BallData>(NativeMethods.SendBallData, record, device);
        }

        /// <summary>Opens a putt (<c>SendPuttBallLaunch</c>).</summary>
        public static void SendPuttLaunch(PuttBallLaunch record, Device device) {
            Send<PuttBallLaunch>(NativeMethods.SendPuttBallLaunch, record, device);
        }

        /// <summary>Adds spin to the open full shot (<c>SendSpinData</c>).</summary>
        public static void SendSpin(SpinData record, Device device) {
            Send<SpinData>(NativeMethods.SendSpinData, record, device);
        }

        /// <summary>Adds club data to the open full shot (<c>SendClubData</c>).</summary>
        public static void SendClub(ClubData record, Device device) {
            Send<ClubData>(NativeMethods.SendClubData, record, device);
        }

        /// <summary>Adds the ball's roll to the open putt (<c>SendPuttBallData</c>).</summary>
        public static void SendPuttBall(PuttBallData record, Device device) {
            Send<PuttBallData>(NativeMethods.SendPuttBallData, record, device);
        }

        /// <summary>Adds the putter's downswing to the open putt
        /// (<c>SendPuttDownswingData</c>).</summary>
        public static void SendPuttDownswing(PuttDownswingData record, Device device) {
            Send<PuttDownswingData>(NativeMethods.SendPuttDownswingData, record, device);
        }

        private static void Send<TRecord>(ShotExport<TRecord> export, TRecord record,
                                          Device device) {
            if (device == null) {
                throw new ArgumentNullException("device");
            }
            byte[] type = device.TypeBytes;
            byte[] serial = device.SerialBytes;
            byte[] hardware = device.HardwareBytes;
            export(ref record, type, (uint)type.Length, serial, (uint)serial.Length, hardware,
                   (uint)hardware.Length, device.FirmwareWord, device.FirmwareRevision);
        }
    }
}
