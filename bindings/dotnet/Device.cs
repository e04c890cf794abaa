// The launch monitor's identity, as the shot exports take it and GetDeviceInfo reads it.
using System;
using System.Text;

namespace Corvantis.Sdk {
    /// <summary>
    /// Device data as the host reads it from the launch monitor: type, serial number and
    /// hardware version as bytes (they may hold zero bytes), the firmware word and revision.
    /// Follow-up records are only added to a shot whose serial number occurs within theirs, so
    /// send a shot's records with one <see cref="Device"/>.
    /// </summary>
    public sealed class Device {
        private readonly byte[] type;
        private readonly byte[] serial;
        private readonly byte[] hardware;

        /// <summary>A device from the bytes it reports; the arrays are copied.</summary>
        public Device(byte[] type, byte[] serial, byte[] hardware, uint firmwareWord,
                      uint firmwareRevision) {
            this.type = Copy(type, "type");
            this.serial = Copy(serial, "serial");
            this.hardware = Copy(hardware, "hardware");
            FirmwareWord = firmwareWord;
            FirmwareRevision = firmwareRevision;
        }

        /// <summary>A device whose texts are given as strings, sent as UTF-8.</summary>
        public Device(string type, string serial, string hardware, uint firmwareWord,
                      uint firmwareRevision)
            : this(Utf8(type, "type"), Utf8(serial, "serial"), Utf8(hardware, "hardware"),
                   firmwareWord, firmwareRevision) {}

        /// <summary>The device type (<c>DeviceInfo::DeviceType</c>), a copy.</summary>
        public byte[] Type {
            get { return (byte[])type.Clone(); }
        }

        /// <summary>The serial number (<c>DeviceInfo::DeviceSerialNumber</c>), a copy.</summary>
        public byte[] Serial {
            get { return (byte[])serial.Clone(); }
        }

        /// <summary>The hardware version (<c>DeviceInfo::DeviceHardwareVersion</c>), a
        /// copy.</summary>
        public byte[] Hardware {
            get { return (byte[])hardware.Clone(); }
        }

        /// <summary>The firmware word: Major.Minor.Build in bits 31..24, 23..16
        /// and 15..0.</summary>
        public uint FirmwareWord { get; private set; }

        /// <summary>The firmware revision.</summary>
        public uint FirmwareRevision { get; private set; }

        /// <summary>The firmware version as GetDeviceInfo makes it
        /// (<c>HLX::VersionInfo</c>).</summary>
        public VersionInfo Version {
            get {
                return new VersionInfo(FirmwareWord >> 24, (FirmwareWord >> 16) & 0xFFu,
                                       FirmwareWord & 0xFFFFu, FirmwareRevision);
            }
        }

        // The shot exports read the texts during the call only: no copy needed.
        internal byte[] TypeBytes {
            get { return type; }
        }

        internal byte[] SerialBytes {
            get { return serial; }
        }

        internal byte[] HardwareBytes {
            get { return hardware; }
        }

        private static byte[] Copy(byte[] bytes, string name) {
            if (bytes == null) {
                throw new ArgumentNullException(name);
            }
            return (byte[])bytes.Clone();
        }

        private static byte[] Utf8(string text, string name) {
            if (text == null) {
                throw new ArgumentNullException(name);
            }
            return Encoding.UTF8.GetBytes(text);
        }
    }

    /// <summary>The firmware version Major.Minor.Build.Revision
    /// (<c>HLX::VersionInfo</c>).</summary>
    public struct VersionInfo : IEquatable<VersionInfo> {
        /// <summary>A version from its four parts.</summary>
        public VersionInfo(uint major, uint minor, uint build, uint revision) : this() {
            Major = major;
            Minor = minor;
            Build = build;
            Revision = revision;
        }

        /// <summary>Bits 31..24 of the firmware word.</summary>
        public uint Major { get; private set; }

        /// <summary>Bits 23..16 of the firmware word.</summary>
        public uint Minor { get; private set; }

        /// <summary>Bits 15..0 of the firmware word.</summary>
        public uint Build { get; private set; }

        /// <summary>The firmware revision.</summary>
        public uint Revision { get; private set; }

        /// <summary>True when all four parts are equal.</summary>
        public bool Equals(VersionInfo other) {
            return Major == other.Major && Minor == other.Minor && Build == other.Build &&
                   Revision == other.Revision;
        }

        /// <summary>True for an equal <see cref="VersionInfo"/>.</summary>
        public override bool Equals(object obj) {
            return obj is VersionInfo && Equals((VersionInfo)obj);
        }

        /// <summary>A hash of the four parts.</summary>
        public override int GetHashCode() {
            return (int)(Major * 31u * 31u * 31u + Minor * 31u * 31u + Build * 31u + Revision);
        }

        /// <summary>"Major.Minor.Build.Revision", as the shot message writes it.</summary>
        public override string ToString() {
            return string.Format("{0}.{1}.{2}.{3}", Major, Minor, Build, Revision);
        }
    }
}
