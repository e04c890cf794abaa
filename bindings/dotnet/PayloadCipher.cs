// The payload cipher with the buffers sized for the caller.
using System;

namespace Corvantis.Sdk {
    /// <summary>
    /// Encrypts and decrypts device payloads with the library's AES-128-CBC key
    /// (<c>EncryptRMX</c>, <c>DecryptRMX</c>).
    /// </summary>
    public static class PayloadCipher {
        /// <summary>Decryption works on whole blocks of this many bytes.</summary>
        public const int BlockSize = 16;

        private delegate void CipherExport(byte[] inData, ref uint inLength, byte[] outData,
                                           ref uint outLength);

        /// <summary>Encrypts <paramref name="data"/>; the result is as long as the input.</summary>
        public static byte[] Encrypt(byte[] data) {
            return Transform(NativeMethods.EncryptRMX, data);
        }

        /// <summary>Decrypts <paramref name="data"/>, a whole number of 16-byte blocks.</summary>
        /// <exception cref="ArgumentException">
        /// The length is not a multiple of 16, where the export would return nothing without
        /// saying why.
        /// </exception>
        public static byte[] Decrypt(byte[] data) {
            if (data != null && data.Length % BlockSize != 0) {
                throw new ArgumentException(
                    string.Format("Decrypt needs a multiple of {0} bytes, got {1}", BlockSize,
                                  data.Length),
                    "data");
            }
            return Transform(NativeMethods.DecryptRMX, data);
        }

        private static byte[] Transform(CipherExport export, byte[] data) {
            if (data == null) {
                throw new ArgumentNullException("data");
            }
            byte[] output = new byte[data.Length];
            uint length = Call(export, data, output);
            if (length > output.Length) {
                // The export reports the full length also when it cut the result.
                output = new byte[length];
                length = Call(export, data, output);
            }
            if (length < output.Length) {
                Array.Resize(ref output, (int)length);
            }
            return output;
        }

        private static uint Call(CipherExport export, byte[] data, byte[] output) {
            uint inLength = (uint)data.Length;
            uint outLength = (uint)output.Length;
            export(data, ref inLength, output, ref outLength);
            return outLength;
        }
    }
}
