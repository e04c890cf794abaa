// The entry points written in NativeMethods against the libraries' export tables.
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Corvantis.Sdk.Tests {
    internal static class ExportNameTests {
        public static void Add(TestRun run) {
            // Declarations for one platform only end in its name; the rest serve both.
            run.Case("exports: Windows entry points",
                     () => CheckTable("expected-exports-win.txt", "Linux"));
            run.Case("exports: Linux entry points",
                     () => CheckTable("expected-exports-linux.txt", "Windows"));
        }

        private static void CheckTable(string table, string otherPlatform) {
            string[] expected = CppSide.ExportTable(table);
            string[] entryPoints =
                typeof(NativeMethods)
                    .GetMethods(BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic)
                    .Where(m => !m.Name.EndsWith(otherPlatform))
                    .Select(m => m.GetCustomAttributes(typeof(DllImportAttribute), false)
                                     .Cast<DllImportAttribute>()
                                     .FirstOrDefault())
                    .Where(a => a != null)
                    .Select(a => a.EntryPoint)
                    .ToArray();
            Check.Equal(8, entryPoints.Length, "declared entry points");
            string[] unknown = entryPoints.Except(expected).ToArray();
            Check.True(unknown.Length == 0, "not exported: " + string.Join(" ", unknown));
            // GetDeviceInfo fills C++ strings: the one export a binding cannot call.
            string[] missing = expected.Except(entryPoints).ToArray();
            Check.True(missing.Length == 1 && missing[0].Contains("GetDeviceInfo"),
                       "not declared: " + string.Join(" ", missing));
        }
    }
}
