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
        // Slash, DEL and bytes above 0x7F pass unchanged.
        {"/\x7f\xc3\xa9\xff", "/\x7f\xc3\xa9\xff"},
    };
    for (const auto& [value, escaped] : cases) {
        std::string out = "x";
        HLX::AppendJsonEscaped(out, value);
        EXPECT_EQ(out, "x" + escaped);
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
        R"({"a":"b")",
        R"({"a":b})",
    };
    for (const char* body : broken) {
        EXPECT_FALSE(hlx_test::ParseShotBody(body).has_value()) << body;
    }
    const auto members = hlx_test::ParseShotBody("{\"a\":\"x\\u0000\\\"\\n\\/\",\n\"b\":\"\"}");
    ASSERT_TRUE(members.has_value());
    EXPECT_EQ(*members, (hlx_test::Members{{"a", std::string("x\0\"\n/", 5)}, {"b", ""}}));
}

}  // namespace
