// The C# binding's tests against the built library, or with "send-shot ..." the
// sender of the shot body tests.
namespace Corvantis.Sdk.Tests {
    internal static class Program {
        private static int Main(string[] args) {
            if (args.Length == 4 && args[0] == "send-shot") {
                return ShotSender.Run(args[1], args[2], args[3]);
            }
            var run = new TestRun();
            CppLayout layout = CppSide.RecordLayout();
            RecordTests.Add(run, layout);
            CipherTests.Add(run);
            DeviceTests.Add(run);
            ExportNameTests.Add(run);
            return run.Finish();
        }
    }
}
