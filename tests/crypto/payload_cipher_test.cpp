// Encrypt and Decrypt on the platform's real AES (OpenSSL natively,
// CNG under Wine), checked against bytes made by the openssl tool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/service_core.h"
#include "crypto/hex_text.h"
#include "support/cipher_exports.h"
#include "support/config_folder.h"
#include "support/stdout_capture.h"

namespace {

using hlx_test::Decrypt;
using hlx_test::Encrypt;

struct CipherVector {
    std::size_t length;
    const char* hex;
};

#include "cipher_vectors.inc"

using Bytes = std::string;
using Export = hlx_test::CipherExport;

Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

Bytes Plaintext(std::size_t length) {
    Bytes bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((37 * i + 11) % 256);
    }
    return bytes;
}

// What one export call gave: the bytes it wrote, the length it reported and
// the lines it printed. The caller's buffer has `capacity` bytes plus a
// guard; bytes it did not write are 0xEE.
struct CallResult {
    Bytes written;
    std::uint32_t length = 0;
    std::string lines;
    bool guardIntact = true;
};

CallResult Call(Export function, Bytes input, std::uint32_t capacity) {
    std::vector<char> out(capacity + 16, '\xEE');
    CallResult r;
    r.length = capacity;
    auto inLength = static_cast<std::uint32_t>(input.size());
    r.lines = hlx_test::StdoutOf([&] { function(input.data(), &inLength, out.data(), &r.length); });
    const std::size_t copied = std::min<std::size_t>(r.length, capacity);
    r.written.assign(out.data(), copied);
    for (std::size_t i = copied; i < out.size(); ++i) {
        r.guardIntact = r.guardIntact && out[i] == '\xEE';
    }
    return r;
}

CallResult Call(Export function, const Bytes& input) {
    return Call(function, input, static_cast<std::uint32_t>(input.size()));
}

bool BuiltWithVectorKey() {
    return std::string(HLX::settings::kPayloadKeyHex) == kVectorKeyHex &&
           std::string(HLX::settings::kPayloadIvHex) == kVectorIvHex;
}

class PayloadCipherTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!BuiltWithVectorKey()) {
            GTEST_SKIP() << "built with another key or IV than the vectors";
        }
    }
};

// One call that succeeds silently, with `expected` as its whole result.
void ExpectResult(Export function, const Bytes& input, const Bytes& expected) {
    const CallResult r = Call(function, input);
    EXPECT_EQ(r.lines, "");
    EXPECT_EQ(r.length, expected.size());
    EXPECT_EQ(r.written, expected);
    EXPECT_TRUE(r.guardIntact);
}

// Encryption gives the padded AES-CBC ciphertext cut to the plaintext's
// length; whole blocks decrypt back to the plaintext.
TEST_F(PayloadCipherTest, EncryptsLikeAesCbcCutToTheInputAndDecryptsWholeBlocksBack) {
    for (const CipherVector& v : kEncryptVectors) {
        SCOPED_TRACE("length " + std::to_string(v.length));
        ExpectResult(Encrypt, Plaintext(v.length), FromHex(v.hex));
        if (v.length % 16 == 0) {
            ExpectResult(Decrypt, FromHex(v.hex), Plaintext(v.length));
        }
    }
}

TEST_F(PayloadCipherTest, DecryptsWithoutRemovingPadding) {
    for (const CipherVector& v : kDecryptVectors) {
        SCOPED_TRACE("length " + std::to_string(v.length));
        ExpectResult(Decrypt, Plaintext(v.length), FromHex(v.hex));
    }
}

TEST_F(PayloadCipherTest, EmptyInputGivesEmptyResultSilently) {
    for (const Export function : {Encrypt, Decrypt}) {
        std::uint32_t inLength = 0;
        std::uint32_t outLength = 0;
        const std::string lines =
            hlx_test::StdoutOf([&] { function(nullptr, &inLength, nullptr, &outLength); });
        EXPECT_EQ(lines, "");
        EXPECT_EQ(outLength, 0u);
    }
}

// Without padding handling only whole blocks decrypt; a 20-byte ciphertext,
// as encryption gives for 20 bytes, cannot be decrypted.
TEST_F(PayloadCipherTest, DecryptingPartialBlocksFailsWithEmptyResult) {
    const Bytes twentyByteCiphertext = Call(Encrypt, Plaintext(20)).written;
    ASSERT_EQ(twentyByteCiphertext.size(), 20u);
    for (const Bytes& input :
         {twentyByteCiphertext, Plaintext(1), Plaintext(15), Plaintext(17), Plaintext(33)}) {
        SCOPED_TRACE("length " + std::to_string(input.size()));
        const CallResult r = Call(Decrypt, input, 64);
        EXPECT_EQ(r.lines, "BCryptDecrypt failed\n");
        EXPECT_EQ(r.length, 0u);
        EXPECT_TRUE(r.guardIntact);
    }
}

TEST_F(PayloadCipherTest, ShortCallerBufferGetsTheFrontAndTheFullLength) {
    const Bytes ciphertext = FromHex(kEncryptVectors[3].hex);  // 16 bytes
    const CallResult encrypted = Call(Encrypt, Plaintext(16), 8);
    EXPECT_EQ(encrypted.length, 16u);
    EXPECT_EQ(encrypted.written, ciphertext.substr(0, 8));
    EXPECT_TRUE(encrypted.guardIntact);

    const CallResult decrypted = Call(Decrypt, ciphertext, 5);
    EXPECT_EQ(decrypted.length, 16u);
    EXPECT_EQ(decrypted.written, Plaintext(5));
    EXPECT_TRUE(decrypted.guardIntact);
}

// The caller's input and its length are only read, whatever the length rule
// the call meets: no input, whole blocks, a partial block (which decryption
// refuses), and a result cut to a short buffer, given whole or given to a
// larger one. The input is followed by bytes the call must not touch either.
TEST(PayloadCipherInput, IsNeverWrittenForAnyLength) {
    for (const Export function : {Encrypt, Decrypt}) {
        for (const std::uint32_t length : {0u, 1u, 15u, 16u, 17u, 20u, 32u, 33u, 48u}) {
            for (const std::uint32_t capacity : {0u, length / 2, length, length + 16}) {
                SCOPED_TRACE(testing::Message() << (function == Encrypt ? "encrypt " : "decrypt ")
                                                << length << " into " << capacity);
                Bytes input = Plaintext(length) + Bytes(16, '\xAB');
                const Bytes before = input;
                std::uint32_t inLength = length;
                std::vector<char> out(capacity + 1);
                std::uint32_t outLength = capacity;
                hlx_test::StdoutOf(
                    [&] { function(input.data(), &inLength, out.data(), &outLength); });
                EXPECT_EQ(input, before);
                EXPECT_EQ(inLength, length);
            }
        }
    }
}

// Key and IV are fixed and no chaining value is carried between calls.
TEST_F(PayloadCipherTest, RepeatedCallsGiveEqualResults) {
    const Bytes input = Plaintext(48);
    EXPECT_EQ(Call(Encrypt, input).written, Call(Encrypt, input).written);
    EXPECT_EQ(Call(Decrypt, input).written, Call(Decrypt, input).written);
}

// Every call, a failing one too, rereads and rewrites the configuration.
TEST_F(PayloadCipherTest, EveryCallLeavesTheConfigurationRewritten) {
    const std::string folder = hlx_test::BuiltInFolder();
    const struct {
        Export function;
        std::size_t length;
    } calls[] = {{Encrypt, 20}, {Decrypt, 32}, {Decrypt, 20}};
    for (const auto& call : calls) {
        hlx_test::WriteFile(folder, "other text\r\n  <sdkServer>shots.test</sdkServer>\n");
        Call(call.function, Plaintext(call.length));
        EXPECT_EQ(hlx_test::ReadFile(hlx_test::ConfigPath(folder)),
                  hlx_test::CanonicalFile("shots.test"));
    }
}

// Without a set-up there is no key: the platform's own status for a missing
// key handle is reported (the same number on every platform).
TEST(PayloadCipherWithoutKey, TransformationsReportTheMissingKey) {
    HLX::ServiceCore core(HLX::ServiceCore::kCipherMode, hlx_test::FreshFolder("no-key"));
    HLX::ByteString result = "x";
    EXPECT_EQ(hlx_test::StdoutOf([&] { result = core.EncryptPayload(Plaintext(16)); }),
              "BCryptEncrypt setup1 failed -- -1073741816\n");
    EXPECT_TRUE(result.empty());
    result = "x";
    EXPECT_EQ(hlx_test::StdoutOf([&] { result = core.DecryptPayload(Plaintext(16)); }),
              "BCryptDecrypt failed\n");
    EXPECT_TRUE(result.empty());
}

TEST(PayloadCipherSetUp, FillsTheCipherFieldsAndTheResetEmptiesThem) {
    HLX::ServiceCore core(HLX::ServiceCore::kCipherMode, hlx_test::FreshFolder("set-up"));
    bool ready = false;
    EXPECT_EQ(hlx_test::StdoutOf([&] { ready = core.SetUpCipher(); }), "");
    EXPECT_TRUE(ready);
    EXPECT_NE(core.algorithmProvider, nullptr);
    EXPECT_NE(core.cipherKey, nullptr);
    EXPECT_FALSE(core.keyObject.empty());
    EXPECT_EQ(core.blockLength, 16u);
    EXPECT_EQ(core.iv, HLX::DecodeHexText(HLX::settings::kPayloadIvHex));
    EXPECT_EQ(hlx_test::StdoutOf([&] { core.Reset(); }), "");
    EXPECT_EQ(core.algorithmProvider, nullptr);
    EXPECT_EQ(core.cipherKey, nullptr);
}

struct HexCase {
    const char* text;
    std::vector<unsigned char> bytes;
};

TEST(DecodeHexText, PairsGiveBytesAndUnknownCharactersCountFifteen) {
    const HexCase cases[] = {
        {"", {}},
        {"8E21D4A07B5C49F3A6D02E9B1F47C3A8",
         {0x8E, 0x21, 0xD4, 0xA0, 0x7B, 0x5C, 0x49, 0xF3, 0xA6, 0xD0, 0x2E, 0x9B, 0x1F, 0x47, 0xC3,
          0xA8}},
        {"3a5f0c7e", {0x3A, 0x5F, 0x0C, 0x7E}},
        {"aAeE", {0xAA, 0xEE}},
        {"fFgGz9 -", {0xFF, 0xFF, 0xF9, 0xFF}},
        {"123", {0x12}},
    };
    for (const HexCase& c : cases) {
        EXPECT_EQ(HLX::DecodeHexText(c.text), std::string(c.bytes.begin(), c.bytes.end()))
            << '"' << c.text << '"';
    }
}

}  // namespace
