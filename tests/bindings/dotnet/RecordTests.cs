// The structs' layouts and markers against the C++ compiler's, and their Create methods.
using System;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Corvantis.Sdk.Tests {
    internal static class RecordTests {
        private static readonly Type[] Records = {
            typeof(BallData), typeof(PuttBallLaunch), typeof(SpinData),
            typeof(ClubData), typeof(PuttBallData),   typeof(PuttDownswingData),
        };

        public static void Add(TestRun run, CppLayout layout) {
            run.Case("records: a struct for every C++ record", () => {
                Check.Equal(string.Join(" ", layout.Records.Keys.OrderBy(n => n)),
                            string.Join(" ", Records.Select(t => t.Name).OrderBy(n => n)),
                            "records");
            });
            foreach (Type record in Records) {
                run.Case("records: " + record.Name + " layout as in C++",
                         () => CheckLayout(record, layout.Records[record.Name]));
                run.Case("records: " + record.Name + ".Create", () => CheckCreate(record));
            }
            run.Case("records: markers as in C++", () => {
                Check.Bytes(layout.Constants["kNotMeasured"],
                            BitConverter.GetBytes(Measurement.NotMeasured), "NotMeasured");
                Check.Bytes(layout.Constants["kNoAlgorithm"], new[] { Measurement.NoAlgorithm },
                            "NoAlgorithm");
            });
        }

        private static void CheckLayout(Type record, CppRecord cpp) {
            Check.Equal(cpp.Size, Marshal.SizeOf(record), "marshalled size");
            // A ref argument passes the managed struct itself: its size counts too.
            Check.Equal(cpp.Size, ManagedSize(record), "managed size");
            // The C++ padding bytes have no C# field: the struct's size keeps them.
            var cppFields = cpp.Fields.Where(f => f.Name != "Padding").ToList();
            FieldInfo[] fields = record.GetFields(BindingFlags.Public | BindingFlags.NonPublic |
                                                  BindingFlags.Instance);
            Check.Equal(string.Join(" ", cppFields.Select(f => f.Name)),
                        string.Join(" ", fields.Select(f => f.Name)), "members");
            foreach (CppField expected in cppFields) {
                FieldInfo field = record.GetField(expected.Name);
                Check.Equal(expected.Offset, (int)Marshal.OffsetOf(record, expected.Name),
                            expected.Name + " offset");
                Check.Equal(expected.Type, TypeName(field.FieldType), expected.Name + " type");
            }
        }

        // The distance between two elements of a pinned array.
        private static int ManagedSize(Type record) {
            Array pair = Array.CreateInstance(record, 2);
            GCHandle pin = GCHandle.Alloc(pair, GCHandleType.Pinned);
            try {
                return (int)((long)Marshal.UnsafeAddrOfPinnedArrayElement(pair, 1) -
                             (long)Marshal.UnsafeAddrOfPinnedArrayElement(pair, 0));
            } finally {
                pin.Free();
            }
        }

        private static string TypeName(Type type) {
            if (type == typeof(float)) {
                return "float";
            }
            return type == typeof(byte) ? "uint8" : type.Name;
        }

        // Create() leaves every value not measured; each parameter sets one field, in the
        // fields' order, so that no two assignments are swapped.
        private static void CheckCreate(Type record) {
            MethodInfo create = record.GetMethod("Create");
            ParameterInfo[] parameters = create.GetParameters();
            object[] defaults = parameters.Select(p => p.DefaultValue).ToArray();
            FieldInfo[] fields = record.GetFields();
            object plain = create.Invoke(null, defaults);
            foreach (FieldInfo field in fields) {
                object expected = field.FieldType == typeof(byte) ? (object)Measurement.NoAlgorithm
                                                                  : (object)Measurement.NotMeasured;
                Check.Equal(expected, field.GetValue(plain), field.Name + " by default");
            }
            int previous = -1;
            for (int i = 0; i < parameters.Length; ++i) {
                object[] values = (object[])defaults.Clone();
                values[i] = Convert.ChangeType(7, parameters[i].ParameterType);
                object made = create.Invoke(null, values);
                int[] changed =
                    Enumerable.Range(0, fields.Length)
                        .Where(f => !fields[f].GetValue(made).Equals(fields[f].GetValue(plain)))
                        .ToArray();
                Check.True(changed.Length == 1 && changed[0] > previous,
                           parameters[i].Name + " sets one field after the previous one's");
                previous = changed[0];
            }
        }
    }
}
