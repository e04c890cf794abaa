#!/bin/bash
# make-vectors.sh > cipher_vectors.inc
# Makes the expected bytes of the cipher tests with the openssl command-line
# tool, an AES implementation independent of the library's backends. Run once;
# the output is committed. Plaintext byte i is (37 * i + 11) mod 256.
#
# Encryption: openssl enc -aes-128-cbc -K <key> -iv <iv> (PKCS #7 padding),
# cut to the plaintext's length. Decryption of the plaintext bytes taken as
# ciphertext: openssl enc -d -aes-128-cbc -K <key> -iv <iv> -nopad.
set -euo pipefail
key=8E21D4A07B5C49F3A6D02E9B1F47C3A8
iv=3a5f0c7e91d24b68a0e4f1c2d9b87e15

plaintext() {
    python3 -c "import sys; sys.stdout.buffer.write(bytes((37 * i + 11) % 256 for i in range($1)))"
}

echo "// Made by make-vectors.sh (openssl enc); do not edit."
echo "constexpr char kVectorKeyHex[] = \"$key\";"
echo "constexpr char kVectorIvHex[] = \"$iv\";"
echo "const CipherVector kEncryptVectors[] = {"
for length in 0 1 15 16 20 32 47 100 256; do
    hex=$(plaintext "$length" | openssl enc -aes-128-cbc -K "$key" -iv "$iv" |
          xxd -p | tr -d '\n')
    echo "    {$length, \"${hex:0:$((2 * length))}\"},"
done
echo "};"
echo "const CipherVector kDecryptVectors[] = {"
for length in 16 32 256; do
    hex=$(plaintext "$length" | openssl enc -d -aes-128-cbc -K "$key" -iv "$iv" -nopad |
          xxd -p | tr -d '\n')
    echo "    {$length, \"$hex\"},"
done
echo "};"
