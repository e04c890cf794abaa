// A small test runner: named cases, one line each, and a closing count.
using System;
using System.Collections.Generic;
using System.Linq;

namespace Corvantis.Sdk.Tests {
    internal sealed class CheckFailed : Exception {
        public CheckFailed(string message) : base(message) {}
    }

    internal sealed class TestRun {
        private int passed;
        private int failed;

        public void Case(string name, Action body) {
            try {
                body();
                ++passed;
                Console.WriteLine("ok   " + name);
            } catch (Exception e) {
                ++failed;
                string detail = e is CheckFailed ? e.Message : e.ToString();
                Console.WriteLine("FAIL " + name + ": " + detail);
            }
        }

        // The exit status: 0 when every case passed.
        public int Finish() {
            Console.WriteLine("{0} passed, {1} failed", passed, failed);
            return failed == 0 ? 0 : 1;
        }
    }

    internal static class Check {
        public static void Equal<T>(T expected, T actual, string what) {
            if (!EqualityComparer<T>.Default.Equals(expected, actual)) {
                throw new CheckFailed(
                    string.Format("{0}: expected {1}, got {2}", what, expected, actual));
            }
        }

        public static void Bytes(byte[] expected, byte[] actual, string what) {
            if (!expected.SequenceEqual(actual)) {
                throw new CheckFailed(string.Format("{0}: expected {1}, got {2}", what,
                                                    CppSide.Hex(expected), CppSide.Hex(actual)));
            }
        }

        public static void True(bool condition, string what) {
            if (!condition) {
                throw new CheckFailed(what);
            }
        }

        public static TException Throws<TException>(Action action, string what)
            where TException : Exception {
            try {
                action();
            } catch (TException e) {
                return e;
            }
            throw new CheckFailed(what + ": no " + typeof(TException).Name);
        }
    }
}
