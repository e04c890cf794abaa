// send-shot <full-shot|putt> <values-file> <seconds>: sends a shot's records from
// tests/bindings/shot-values.txt through ShotUploader, then stays until the library's
// upload worker has written its line to the upload log that CORVANTIS_SDK_LOG names,
// at most the given seconds.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Threading;

namespace Corvantis.Sdk.Tests {
    internal static class ShotSender {
        public static int Run(string shot, string valuesFile, string seconds) {
            string log = Environment.GetEnvironmentVariable("CORVANTIS_SDK_LOG");
            if (string.IsNullOrEmpty(log)) {
                Console.WriteLine("CORVANTIS_SDK_LOG must name the upload log to wait for");
                return 2;
            }
            var device = new Dictionary<string, string>();
            var records = new List<KeyValuePair<string, Dictionary<string, string>>>();
            foreach (string line in File.ReadAllLines(valuesFile)) {
                string[] w = line.Split((char[])null, StringSplitOptions.RemoveEmptyEntries);
                if (w.Length == 0 || w[0].StartsWith("#")) {
                    continue;
                }
                if (w[0] == "device") {
                    device[w[1]] = w[2];
                } else if (w[0] == shot) {
                    if (records.Count == 0 || records.Last().Key != w[1]) {
                        records.Add(new KeyValuePair<string, Dictionary<string, string>>(
                            w[1], new Dictionary<string, string>()));
                    }
                    records.Last().Value[w[2]] = w[3];
                }
            }
            var sender = new Device(device["Type"], device["Serial"], device["Hardware"],
                                    Number(device["Firmware"]), Number(device["Revision"]));
            foreach (var record in records) {
                Send(record.Key, record.Value, sender);
                Console.WriteLine("sent " + record.Key);
            }
            var bound = TimeSpan.FromSeconds(double.Parse(seconds, CultureInfo.InvariantCulture));
            if (!WaitForUpload(log, bound)) {
                Console.WriteLine("no upload worker wrote to " + log + " within " + seconds + " s");
                return 1;
            }
            Console.WriteLine("upload: " + File.ReadAllText(log).Trim());
            return 0;
        }

        // True once the log holds a whole line, false after the bound.
        private static bool WaitForUpload(string log, TimeSpan bound) {
            var watch = System.Diagnostics.Stopwatch.StartNew();
            while (watch.Elapsed < bound) {
                if (File.Exists(log) && File.ReadAllText(log).Contains("\n")) {
                    return true;
                }
                Thread.Sleep(100);
            }
            return false;
        }

        private static void Send(string name, Dictionary<string, string> fields, Device device) {
            switch (name) {
                case "BallData":
                    ShotUploader.SendBall(Fill(BallData.Create(), fields), device);
                    break;
                case "PuttBallLaunch":
                    ShotUploader.SendPuttLaunch(Fill(PuttBallLaunch.Create(), fields), device);
                    break;
                case "SpinData":
                    ShotUploader.SendSpin(Fill(SpinData.Create(), fields), device);
                    break;
                case "ClubData":
                    ShotUploader.SendClub(Fill(ClubData.Create(), fields), device);
                    break;
                case "PuttBallData":
                    ShotUploader.SendPuttBall(Fill(PuttBallData.Create(), fields), device);
                    break;
                case "PuttDownswingData":
                    ShotUploader.SendPuttDownswing(Fill(PuttDownswingData.Create(), fields),
                                                   device);
                    break;
                default:
                    throw new ArgumentException("no record " + name);
            }
        }

        // Sets the named fields, by their C++ names.
        private static T Fill<T>(T record, Dictionary<string, string> fields)
            where T : struct {
            object boxed = record;
            foreach (var value in fields) {
                FieldInfo field = typeof(T).GetField(value.Key);
                if (field == null) {
                    throw new ArgumentException(typeof(T).Name + " has no field " + value.Key);
                }
                field.SetValue(boxed, Convert.ChangeType(value.Value, field.FieldType,
                                                         CultureInfo.InvariantCulture));
            }
            return (T)boxed;
        }

        private static uint Number(string text) {
            return text.StartsWith("0x") ? Convert.ToUInt32(text.Substring(2), 16)
                                         : uint.Parse(text, CultureInfo.InvariantCulture);
        }
    }
}
