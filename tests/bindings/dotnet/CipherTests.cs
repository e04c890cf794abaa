// PayloadCipher against the C++ test vectors; the exports' length rules.
using System;
using System.Collections.Generic;
using System.Linq;

namespace Corvantis.Sdk.Tests {
    internal static class CipherTests {
        private delegate void CipherExport(byte[] inData, ref uint inLength, byte[] outData,
                                           ref uint outLength);

        public static void Add(TestRun run) {
            var encrypt = CppSide.CipherVectors("kEncryptVectors");
            var decrypt = CppSide.CipherVectors("kDecryptVectors");
            foreach (var vector in encrypt) {
                run.Case("cipher: Encrypt of " + vector.Key + " bytes", () => {
                    Check.Bytes(vector.Value, PayloadCipher.Encrypt(CppSide.Plaintext(vector.Key)),
                                "ciphertext");
                });
            }
            foreach (var vector in decrypt) {
                run.Case("cipher: Decrypt of " + vector.Key + " bytes", () => {
                    Check.Bytes(vector.Value, PayloadCipher.Decrypt(CppSide.Plaintext(vector.Key)),
                                "plaintext");
                });
            }
            run.Case("cipher: Decrypt of nothing is nothing",
                     () => Check.Equal(0, PayloadCipher.Decrypt(new byte[0]).Length, "length"));
            foreach (int length in new[] { 1, 15, 17, 100 }) {
                run.Case("cipher: Decrypt refuses " + length + " bytes", () => {
                    var e = Check.Throws<ArgumentException>(
                        () => PayloadCipher.Decrypt(new byte[length]), "a partial block");
                    Check.True(e.Message.Contains("multiple of 16 bytes, got " + length),
                               e.Message);
                });
            }
            run.Case("cipher: null input", () => {
                Check.Throws<ArgumentNullException>(() => PayloadCipher.Encrypt(null), "Encrypt");
                Check.Throws<ArgumentNullException>(() => PayloadCipher.Decrypt(null), "Decrypt");
            });
            AddCapacityCases(run, "EncryptRMX", NativeMethods.EncryptRMX, encrypt);
            AddCapacityCases(run, "DecryptRMX", NativeMethods.DecryptRMX, decrypt);
        }

        // The raw export with a buffer of the given capacity: the result cut to it, the full
        // length reported, and nothing written past it.
        private static void AddCapacityCases(TestRun run, string name, CipherExport export,
                                             List<KeyValuePair<int, byte[]>> vectors) {
            byte[] expected = vectors.First(v => v.Key == 32).Value;
            foreach (int capacity in new[] { 0, 5, 16, 31, 32, 40 }) {
                run.Case("cipher: " + name + " into a capacity of " + capacity, () => {
                    byte[] input = CppSide.Plaintext(32);
                    byte[] output = Enumerable.Repeat((byte)0xAA, 48).ToArray();
                    uint inLength = 32;
                    uint outLength = (uint)capacity;
                    export(input, ref inLength, output, ref outLength);
                    Check.Equal(32u, outLength, "reported length");
                    int copied = Math.Min(capacity, 32);
                    Check.Bytes(expected.Take(copied).ToArray(), output.Take(copied).ToArray(),
                                "copied part");
                    Check.True(output.Skip(copied).All(b => b == 0xAA),
                               "written past the capacity");
                });
            }
        }
    }
}
