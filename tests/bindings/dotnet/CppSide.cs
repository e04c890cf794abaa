// What the C++ side says, for the binding's tests to compare against: the
// record layout printer, host-sim, the C++ cipher vectors and the export
// tables, located by variables that CTest sets.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Text;
using System.Text.RegularExpressions;

namespace Corvantis.Sdk.Tests {
    internal sealed class CppField {
        public string Name;
        public int Offset;
        public string Type;  // float, uint8 or uint8[N]
    }

    internal sealed class CppRecord {
        public int Size;
        public List<CppField> Fields = new List<CppField>();
    }

    internal sealed class CppLayout {
        public Dictionary<string, CppRecord> Records = new Dictionary<string, CppRecord>();
        public Dictionary<string, byte[]> Constants = new Dictionary<string, byte[]>();
    }

    internal static class CppSide {
        public static string Setting(string name) {
            string value = Environment.GetEnvironmentVariable(name);
            if (string.IsNullOrEmpty(value)) {
                throw new InvalidOperationException(name + " is not set: run this through CTest");
            }
            return value;
        }

        public static string SourcePath(string relative) {
            return Path.Combine(Setting("HLX_TEST_SOURCE_DIR"), relative);
        }

        public static CppLayout RecordLayout() {
            var layout = new CppLayout();
            foreach (string line in Run(Setting("HLX_TEST_RECORD_LAYOUT")).Split('\n')) {
                string[] w = line.Split(' ');
                if (w[0] == "record") {
                    layout.Records[w[1]] = new CppRecord { Size = int.Parse(w[2]) };
                } else if (w[0] == "field") {
                    layout.Records[w[1]].Fields.Add(
                        new CppField { Name = w[2], Offset = int.Parse(w[3]), Type = w[4] });
                } else if (w[0] == "constant") {
                    layout.Constants[w[1]] = FromHex(w[2]);
                }
            }
            return layout;
        }

        // kEncryptVectors or kDecryptVectors of tests/crypto/cipher_vectors.inc.
        public static List<KeyValuePair<int, byte[]>> CipherVectors(string table) {
            string text = File.ReadAllText(SourcePath("tests/crypto/cipher_vectors.inc"));
            Match body = Regex.Match(text, table + @"\[\] = \{(.*?)\n\};", RegexOptions.Singleline);
            if (!body.Success) {
                throw new InvalidOperationException("no table " + table);
            }
            return Regex.Matches(body.Groups[1].Value, @"\{(\d+), ""([0-9a-f]*)""\}")
                .Cast<Match>()
                .Select(m => new KeyValuePair<int, byte[]>(int.Parse(m.Groups[1].Value),
                                                           FromHex(m.Groups[2].Value)))
                .ToList();
        }

        // The plaintext of the C++ cipher vectors: byte i is (37 * i + 11) mod 256.
        public static byte[] Plaintext(int length) {
            return Enumerable.Range(0, length).Select(i => (byte)((37 * i + 11) % 256)).ToArray();
        }

        public static string[] ExportTable(string fileName) {
            return File.ReadAllLines(SourcePath("tests/abi/" + fileName))
                .Where(line => line.Length > 0)
                .ToArray();
        }

        // host-sim's output for a command, with this build's library.
        public static string HostSim(params string[] arguments) {
            var all = new List<string> { "--library", Setting("HLX_TEST_LIBRARY") };
            all.AddRange(arguments);
            return Run(Setting("HLX_TEST_HOST_SIM"), all.ToArray());
        }

        // A byte string as host-sim prints it: printable ASCII but backslash, else \xNN.
        public static string Printable(byte[] bytes) {
            var text = new StringBuilder();
            foreach (byte b in bytes) {
                text.Append(b >= 0x20 && b < 0x7F && b != '\\' ? ((char)b).ToString()
                                                               : string.Format("\\x{0:X2}", b));
            }
            return text.ToString();
        }

        public static byte[] FromHex(string hex) {
            return Enumerable.Range(0, hex.Length / 2)
                .Select(i => Convert.ToByte(hex.Substring(2 * i, 2), 16))
                .ToArray();
        }

        public static string Hex(byte[] bytes) {
            return string.Concat(bytes.Select(b => b.ToString("x2")));
        }

        private static string Run(string program, params string[] arguments) {
            // Each argument in double quotes, which needs none to hold a quote or backslash.
            if (arguments.Any(a => a.IndexOfAny(new[] { '"', '\\' }) >= 0)) {
                throw new ArgumentException("an argument holds a quote or backslash");
            }
            var start = new ProcessStartInfo(
                program, string.Join(" ", arguments.Select(a => "\"" + a + "\""))) {
                UseShellExecute = false,
                RedirectStandardOutput = true,
            };
            using (Process process = Process.Start(start)) {
                string output = process.StandardOutput.ReadToEnd();
                if (!process.WaitForExit(30000) || process.ExitCode != 0) {
                    throw new CheckFailed(program + " failed: " + output);
                }
                return output;
            }
        }
    }
}
