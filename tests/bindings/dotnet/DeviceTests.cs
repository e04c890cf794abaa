// Device.Version and the texts against the records GetDeviceInfo makes, as host-sim prints them.
using System;
using System.Text.RegularExpressions;

namespace Corvantis.Sdk.Tests {
    internal static class DeviceTests {
        public static void Add(TestRun run) {
            Device[] devices = {
                new Device("LM-2", "LM2-000123", "HW-B", 0x01020304u, 7),
                new Device("LM-3", "LM3-004711", "HW-C2", 0xA1B2C3D4u, 12),  // top bit set
                new Device("", "", "", 0, 0),
                new Device("Ü-Serie", "S N 1", "rev B", 0xFFFFFFFFu, 0xFFFFFFFFu),
            };
            foreach (Device device in devices) {
                run.Case(string.Format("device: firmware 0x{0:X8} as GetDeviceInfo splits it",
                                       device.FirmwareWord),
                         () => CheckAgainstHostSim(device));
            }
            run.Case("device: the arrays are copies", () => {
                byte[] serial = { 0x53, 0x00, 0x31 };
                var device = new Device(new byte[0], serial, new byte[0], 1, 2);
                serial[0] = 0;
                device.Serial[1] = 9;
                Check.Bytes(new byte[] { 0x53, 0x00, 0x31 }, device.Serial, "serial");
            });
        }

        private static void CheckAgainstHostSim(Device device) {
            string output = CppSide.HostSim(
                "device-info", "--type", Utf8(device.Type), "--serial", Utf8(device.Serial),
                "--hardware", Utf8(device.Hardware), "--firmware", device.FirmwareWord.ToString(),
                "--revision", device.FirmwareRevision.ToString());
            Check.Equal(Line("DeviceType", output), CppSide.Printable(device.Type), "DeviceType");
            Check.Equal(Line("DeviceSerialNumber", output), CppSide.Printable(device.Serial),
                        "DeviceSerialNumber");
            Check.Equal(Line("DeviceHardwareVersion", output), CppSide.Printable(device.Hardware),
                        "DeviceHardwareVersion");
            Match numbers =
                Regex.Match(output, @"Major (\d+)\s+Minor (\d+)\s+Build (\d+)\s+Revision (\d+)");
            VersionInfo version = device.Version;
            Check.Equal(string.Format("{0} {1} {2} {3}", numbers.Groups[1], numbers.Groups[2],
                                      numbers.Groups[3], numbers.Groups[4]),
                        string.Format("{0} {1} {2} {3}", version.Major, version.Minor,
                                      version.Build, version.Revision),
                        "version");
            Check.Equal(string.Format("{0}.{1}.{2}.{3}", numbers.Groups[1], numbers.Groups[2],
                                      numbers.Groups[3], numbers.Groups[4]),
                        version.ToString(), "version text");
        }

        private static string Line(string member, string output) {
            Match line =
                Regex.Match(output, "^\\s+" + member + "\\s+\"(.*)\"$", RegexOptions.Multiline);
            if (!line.Success) {
                throw new CheckFailed("host-sim printed no " + member + ": " + output);
            }
            return line.Groups[1].Value;
        }

        private static string Utf8(byte[] bytes) {
            return System.Text.Encoding.UTF8.GetString(bytes);
        }
    }
}
