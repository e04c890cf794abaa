#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "shot/json_text.h"
#include "shot_body_parser.h"

namespace {

TEST(JsonText, EscapesQuotesBackslashesAndControlBytesOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text 1.0", "plain text 1.0"},
        {"", ""},
        {"a\"b", "a\\\"b"},
        {"a\\b", "a\\\\b"},
        {"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
        {std::string("\0", 1), "\\u0000"},
        {"\x01\x0b\x1f", "\\u0001\\u000b\\u001f"},
        // Slash, DEL and valid UTF-8 pass unchanged.
        {"/\x7f\xc3\xa9", "/\x7f\xc3\xa9"},
    };
    for (const auto& [value, escaped] : cases) {
        std::string out = "x";
        HLX::AppendJsonEscaped(out, value);
        EXPECT_EQ(out, "x" + escaped);
    }
}

// A text in a single-byte code page (a serial "LM-" and 0xE9) would make a
// body that is not UTF-8 and so not JSON: every byte that is not part of a
// well-formed UTF-8 sequence becomes \u00XX, and UTF-8 keeps its bytes.
TEST(JsonText, BytesOutsideValidUtf8BecomeUnicodeEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"LM-\xe9", "LM-\\u00e9"},
        {"Caf\xe9 \x80 \xff", "Caf\\u00e9 \\u0080 \\u00ff"},
        // Well-formed sequences of each length, at the edges of their ranges.
        {"\xc2\x80 \xdf\xbf", "\xc2\x80 \xdf\xbf"},
        {"\xe0\xa0\x80 \xe2\x82\xac \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf",
         "\xe0\xa0\x80 \xe2\x82\xac \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf"},
        {"\xf0\x90\x80\x80 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
         "\xf0\x90\x80\x80 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
        // A continuation byte alone, and leads that never start a sequence.
        {"\x80\xbf", "\\u0080\\u00bf"},
        {"\xc0\xc1\xf5\xf8\xfe", "\\u00c0\\u00c1\\u00f5\\u00f8\\u00fe"},
        // Overlong forms, surrogates and code points past U+10FFFF.
        {"\xc0\xaf", "\\u00c0\\u00af"},
        {"\xe0\x9f\xbf", "\\u00e0\\u009f\\u00bf"},
        {"\xf0\x8f\xbf\xbf", "\\u00f0\\u008f\\u00bf\\u00bf"},
        {"\xed\xa0\x80", "\\u00ed\\u00a0\\u0080"},
        {"\xf4\x90\x80\x80", "\\u00f4\\u0090\\u0080\\u0080"},
        // Cut sequences, at the end and before other bytes; a valid sequence
        // right after a broken lead keeps its bytes.
        {"\xc3", "\\u00c3"},
        {"\xe2\x82", "\\u00e2\\u0082"},
        {"\xf0\x9f\x98", "\\u00f0\\u009f\\u0098"},
        {"\xe2\x82"
         "A",
         "\\u00e2\\u0082A"},
        {"\xc3\xc3\xa9", "\\u00c3\xc3\xa9"},
        {"\xe2\x82\\", "\\u00e2\\u0082\\\\"},
        {std::string("\xc3\0", 2), "\\u00c3\\u0000"},
    };
    for (const auto& [value, escaped] : cases) {
        std::string out;
        HLX::AppendJsonEscaped(out, value);
        EXPECT_EQ(out, escaped) << testing::PrintToString(value);
    }
}

TEST(JsonText, FormatRealMatchesPrintfInTheClassicLocale) {
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::uint32_t> bits;
    char expected[400];
    for (int i = 0; i < 20000; ++i) {
        // Every finite float, widened, and a double product of one.
        const std::uint32_t pattern = bits(random);
        float f = 0;
        std::memcpy(&f, &pattern, sizeof f);
        if (!std::isfinite(f))
            continue;
        for (const double value : {static_cast<double>(f), static_cast<double>(f) * 0.3048}) {
            std::snprintf(expected, sizeof expected, "%f", value);
            ASSERT_EQ(HLX::FormatReal(value), expected) << std::hexfloat << value;
        }
    }
}

TEST(JsonText, FormatRealNonFiniteTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(HLX::FormatReal(inf), "inf");
    EXPECT_EQ(HLX::FormatReal(-inf), "-inf");
    EXPECT_EQ(HLX::FormatReal(nan), "nan");
    EXPECT_EQ(HLX::FormatReal(std::copysign(nan, -1.0)), "-nan");
    EXPECT_EQ(HLX::FormatReal(std::numeric_limits<double>::max()).size(), 309u + 7u);
}

TEST(JsonText, FormatUnsigned) {
    EXPECT_EQ(HLX::FormatUnsigned(0), "0");
    EXPECT_EQ(HLX::FormatUnsigned(254), "254");
    EXPECT_EQ(HLX::FormatUnsigned(4294967295u), "4294967295");
}

// The test reader must refuse what is not valid JSON in the message layout,
// or the body checks built on it prove nothing.
TEST(ShotBodyParser, RejectsBrokenBodies) {
    const char* const broken[] = {
        "",
        "{}",
        R"({"a":"b"})"
        "\n",
        R"({"a":"b",})",
        R"({"a":"b", "c":"d"})",
        "{\"a\":\"b\",\r\n\"c\":\"d\"}",
        R"({"a": "b"})",
        "{\"a\":\"b\nc\"}",
        R"({"a":"b"c"})",
        R"({"a":"b\x"})",
        R"({"a":"\u00g1"})",
        R"({"a":"\u0100"})",
        "{\"a\":\"\xe9\"}",
        "{\"a\":\"\xc0\xaf\"}",
        "{\"a\":\"\xed\xa0\x80\"}",
        "{\"a\":\"\xf4\x90\x80\x80\"}",
        "{\"a\":\"\xe2\x82\"}",
        R"({"a":"b")",
        R"({"a":b})",
    };
    for (const char* body : broken) {
        EXPECT_FALSE(hlx_test::ParseShotBody(body).has_value()) << body;
    }
    const auto members = hlx_test::ParseShotBody(
        "{\"a\":\"x\\u0000\\\"\\n\\/\",\n\"b\":\"\",\n\"c\":\"\xc3\xa9\xf0\x9f\x98\x80\\u00e9\"}");
    ASSERT_TRUE(members.has_value());
    EXPECT_EQ(*members, (hlx_test::Members{{"a", std::string("x\0\"\n/", 5)},
                                           {"b", ""},
                                           {"c", "\xc3\xa9\xf0\x9f\x98\x80\xe9"}}));
}

}  // namespace
