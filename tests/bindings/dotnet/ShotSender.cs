// send-shot <full-shot|putt> <values-file> <seconds>: sends a shot's records from
// tests/bindings/shot-values.txt through ShotUploader, then stays the given seconds so
// that the library's upload worker can post it.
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
            Thread.Sleep(TimeSpan.FromSeconds(double.Parse(seconds, CultureInfo.InvariantCulture)));
            return 0;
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
