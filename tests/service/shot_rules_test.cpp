// The service's message rules, checked on hand-written bodies.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shot_messages.h"
#include "shot_rules.h"

namespace {

using shot_messages::kBallOnly;
using shot_messages::kEmptyState;
using shot_messages::kFullShot;
using shot_messages::kPutt;
using shot_messages::Replaced;

// A body the rules must accept, and how many members the reader must hand back for it; the count
// is checked before indexing so a short list fails cleanly instead of reading past its end.
struct ValidCase {
    const char* name;
    std::string body;
    std::size_t members;
};

// Builds variants of the four hand-written bodies with Replaced, so each case differs from a
// known-good body in one way. Member counts follow from the edits: dropping Efficiency from
// kFullShot turns 28 into 27. Changing only values keeps the count, as in the infinities case,
// where the nested calls turn ball speed into inf, the first "0.000000" (Azimuth) into -inf,
// Elevation into nan and back spin into -nan. The last case shows the kind does not limit which
// members may appear.
std::vector<ValidCase> ValidCases() {
    return {
        {"ball only", kBallOnly, 14},
        {"full shot with spin and club", kFullShot, 28},
        {"putt with ball and downswing data", kPutt, 36},
        {"empty state", kEmptyState, 11},
        {"club speed without efficiency", Replaced(kFullShot, "\"Efficiency\":\"1.500000\",\n", ""),
         27},
        {"infinities and NaN",
         Replaced(
             Replaced(Replaced(Replaced(kFullShot, "67.056000", "inf"), "\"0.000000\"", "\"-inf\""),
                      "-0.000000", "nan"),
             "3000.000000", "-nan"),
         28},
        {"escaped text values", Replaced(kBallOnly, "LM2-000123", R"(LM2\"00\\1\u0000\n\u001fx)"),
         14},
        {"Algorithm 254", Replaced(kPutt, "\"Algorithm\":\"0\"", "\"Algorithm\":\"254\""), 36},
        {"any kind with any members", Replaced(kPutt, "\"Putt\"", "\"Shot\""), 36},
    };
}

// Each accepted body must give no reasons and exactly the expected members, matched one by one
// against an independent parse of the same text.
TEST(ShotRules, AcceptsTheLibrarysMessagesAndKeepsTheirMembersInOrder) {
    for (const ValidCase& c : ValidCases()) {
        SCOPED_TRACE(c.name);
        const hlx_tools::ShotMessage message = hlx_tools::ReadShotMessage(c.body);
        EXPECT_EQ(message.reasons, std::vector<std::string>());
        ASSERT_EQ(message.members.size(), c.members);
        // The same members, in the same order, as a DOM parser sees them.
        const auto dom = nlohmann::ordered_json::parse(c.body);
        std::size_t i = 0;
        for (const auto& [key, value] : dom.items()) {
            EXPECT_EQ(message.members[i].key, key);
            // get<std::string> would throw on a non-string value, so this also proves every
            // accepted value is a JSON string; for the escaped case it shows the reader stores the
            // decoded text, not the escapes.
            EXPECT_EQ(message.members[i].value, value.get<std::string>());
            ++i;
        }
    }
}

// One body that breaks the rules and every reason expected for it, in the order CheckShotMessage
// reports them.
struct RejectCase {
    const char* name;
    std::string body;
    std::vector<std::string> reasons;  // a reason ending in "..." matches by prefix
};

// The reason expected for a bad BallSpeed_MS value, e.g. "44.7" gives "\"BallSpeed_MS\" is
// \"44.7\", not a number with six decimals".
std::string BadBallSpeed(const std::string& text) {
    return "\"BallSpeed_MS\" is \"" + text + "\", not a number with six decimals";
}

const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600, four bytes

// Concatenates text the given number of times; zero or a negative count gives an empty string.
std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

std::vector<RejectCase> RejectCases() {
    // The ball speed member with its trailing comma and line feed, so it can be doubled or have a
    // member inserted after it without breaking the layout.
    const std::string ball = "\"BallSpeed_MS\":\"44.703999\",\n";
    // Order faults name every member standing after a later one, not just the first: moving
    // ShotType up yields four reasons. In the long-value case, x plus 20 four-byte characters (81
    // bytes) is shown as x plus 15 whole characters and "...". The "..." there sits inside the
    // reason, so it is matched exactly. Layout reasons ending in "..." leave the byte offset open.
    std::vector<RejectCase> cases = {
        {"member out of order",
         Replaced(kBallOnly, "\"Azimuth_DEG\":\"-1.200000\",\n\"Elevation_DEG\":\"12.500000\"",
                  "\"Elevation_DEG\":\"12.500000\",\n\"Azimuth_DEG\":\"-1.200000\""),
         {"member \"Azimuth_DEG\" stands after \"Elevation_DEG\""}},
        {"text member after a number",
         Replaced(Replaced(kBallOnly, "\"BayID\":\"10\",\n", ""), ball,
                  ball + "\"BayID\":\"10\",\n"),
         {"member \"BayID\" stands after \"BallSpeed_MS\""}},
        {"ShotType not last",
         Replaced(Replaced(kBallOnly, ",\n\"ShotType\":\"Shot\"}", "}"), "\"CallerApplication",
                  "\"ShotType\":\"Shot\",\n\"CallerApplication"),
         {"member \"CallerApplication\" stands after \"ShotType\"",
          "member \"BallSpeed_MS\" stands after \"ShotType\"",
          "member \"Azimuth_DEG\" stands after \"ShotType\"",
          "member \"Elevation_DEG\" stands after \"ShotType\""}},
        {"unknown key",
         Replaced(kBallOnly, ball, ball + "\"BallSpin\":\"1.000000\",\n"),
         {"unknown member \"BallSpin\""}},
        {"key differing in case",
         Replaced(kBallOnly, "\"BayID\"", "\"BayId\""),
         {"unknown member \"BayId\"", "missing member \"BayID\""}},
        {"repeated key",
         Replaced(kBallOnly, ball, ball + ball),
         {"member \"BallSpeed_MS\" appears more than once"}},
        {"repeated text member with another value",
         Replaced(kBallOnly, "\"BayID\":\"10\",\n", "\"BayID\":\"10\",\n\"BayID\":\"11\",\n"),
         {"member \"BayID\" appears more than once"}},
        {"number value",
         Replaced(kBallOnly, "\"44.703999\"", "44.703999"),
         {"member \"BallSpeed_MS\" is not a string"}},
        {"null value",
         Replaced(kBallOnly, "\"Company\":\"Corvantis Zizere\"", "\"Company\":null"),
         {"member \"Company\" is not a string"}},
        {"object value",
         Replaced(kBallOnly, "\"HW-B\"", "{\"a\":\"b\"}"),
         {"member \"DeviceHardwareVersion\" is not a string"}},
        {"array value",
         Replaced(kBallOnly, "\"Shot\"", "[\"Shot\"]"),
         {"member \"ShotType\" is not a string"}},
        {"bad ShotType",
         Replaced(kBallOnly, "\"Shot\"", "\"shot\""),
         {"\"ShotType\" is \"shot\", neither \"Shot\" nor \"Putt\""}},
        {"empty ShotType",
         Replaced(kBallOnly, "\"Shot\"", "\"\""),
         {"\"ShotType\" is \"\", neither \"Shot\" nor \"Putt\""}},
        {"missing ShotType",
         Replaced(kBallOnly, ",\n\"ShotType\":\"Shot\"}", "}"),
         {"missing member \"ShotType\""}},
        {"missing text member",
         Replaced(kBallOnly, "\"Facility\":\"Corvantis Range\",\n", ""),
         {"missing member \"Facility\""}},
        {"missing empty text member",
         Replaced(kEmptyState, "\"SessionGuid\":\"\",\n", ""),
         {"missing member \"SessionGuid\""}},
        {"Algorithm 255",
         Replaced(kPutt, "\"Algorithm\":\"0\"", "\"Algorithm\":\"255\""),
         {"\"Algorithm\" is \"255\", not an integer from 0 to 254"}},
        {"Algorithm with a leading zero",
         Replaced(kPutt, "\"Algorithm\":\"0\"", "\"Algorithm\":\"07\""),
         {"\"Algorithm\" is \"07\", not an integer from 0 to 254"}},
        {"Algorithm negative",
         Replaced(kPutt, "\"Algorithm\":\"0\"", "\"Algorithm\":\"-1\""),
         {"\"Algorithm\" is \"-1\", not an integer from 0 to 254"}},
        {"CallerApplication not SDK",
         Replaced(kBallOnly, "\"SDK\"", "\"App\""),
         {"\"CallerApplication\" is \"App\", not \"SDK\""}},
        {"Efficiency without club speed",
         Replaced(kFullShot, "\"ClubSpeed_MS\":\"44.703999\",\n", ""),
         {"member \"Efficiency\" does not follow \"ClubSpeed_MS\""}},
        {"Efficiency not directly after club speed",
         Replaced(kFullShot, "\"SideSpin_RPM\":\"-250.500000\",\n\"ClubSpeed_MS\":\"44.703999\"",
                  "\"ClubSpeed_MS\":\"44.703999\",\n\"SideSpin_RPM\":\"-250.500000\""),
         {"member \"SideSpin_RPM\" stands after \"ClubSpeed_MS\"",
          "member \"Efficiency\" does not follow \"ClubSpeed_MS\""}},
        {"several faults at once",
         Replaced(Replaced(kBallOnly, "\"Shot\"", "\"Drive\""), "\"44.703999\"", "\"44.7\""),
         {BadBallSpeed("44.7"), "\"ShotType\" is \"Drive\", neither \"Shot\" nor \"Putt\""}},
        {"control byte shown escaped",
         Replaced(kBallOnly, "\"SDK\"", "\"S\\u0001\""),
         {"\"CallerApplication\" is \"S\\x01\", not \"SDK\""}},
        {"UTF-8 text shown as it is",
         Replaced(kBallOnly, "\"SDK\"", "\"Caf\xC3\xA9 \xE2\x82\xAC\""),
         {"\"CallerApplication\" is \"Caf\xC3\xA9 \xE2\x82\xAC\", not \"SDK\""}},
        // A long value is cut before a whole character, never inside one.
        {"long value cut at a character",
         Replaced(kBallOnly, "\"SDK\"", "\"x" + Repeated(kGrin, 20) + "\""),
         {"\"CallerApplication\" is \"x" + Repeated(kGrin, 15) + "...\", not \"SDK\""}},
        // The text form of the body.
        {"space after a colon",
         Replaced(kBallOnly, "\"BayID\":\"10\"", "\"BayID\": \"10\""),
         {"layout: white space outside a value at byte ..."}},
        {"carriage return before the line feed",
         Replaced(kBallOnly, ",\n\"BayID", ",\r\n\"BayID"),
         {"layout: comma not followed by a line feed at byte ..."}},
        {"members on one line",
         Replaced(kBallOnly, ",\n\"BayID", ",\"BayID"),
         {"layout: comma not followed by a line feed at byte ..."}},
        {"line feed after the brace",
         Replaced(kBallOnly, "{\"SDK", "{\n\"SDK"),
         {"layout: line feed not after a comma at byte 1"}},
        {"indented member",
         Replaced(kBallOnly, ",\n\"BayID", ",\n  \"BayID"),
         {"layout: white space outside a value at byte ..."}},
        {"trailing line break", kBallOnly + "\n", {"layout: the body does not end with \"}\""}},
        {"leading space", " " + kBallOnly, {"layout: the body does not open with \"{\""}},
    };
    // Numbers must be "%f" text: six decimals, no exponent, no other signs.
    for (const char* text :
         {"44.7",       "1e5",        "4.470400e+01", "44,703999", "44.7039990", "+44.703999",
          "044.703999", "-00.500000", ".703999",      "44.",       "44",         "",
          " 44.703999", "44.703999 ", "infinity",     "Inf",       "NaN",        "+inf",
          "--1.000000", "0x1.0p0",    "44.70399a"}) {
        // Each malformed text replaces ball speed in kBallOnly and must give exactly one reason;
        // the empty text and ones with surrounding spaces are included.
        cases.push_back({"malformed number",
                         Replaced(kBallOnly, "\"44.703999\"", "\"" + std::string(text) + "\""),
                         {BadBallSpeed(text)}});
    }
    // Wrong part counts, a leading zero, empty parts, a sign, a prefix, trailing space and
    // 4294967296, one past the 4294967295 that kFullShot's version carries and the rules accept.
    for (const char* version : {"1.2.3", "1.2.3.4.5", "1.02.3.4", "1.2.3.4294967296", "1..3.4",
                                "1.2.3.", ".1.2.3", "1.2.3.-4", "1.2.3.4 ", "v1.2.3.4", ""}) {
        // Only the firmware version of kBallOnly changes, so the version reason must be the only
        // one.
        cases.push_back({"malformed version",
                         Replaced(kBallOnly, "\"1.2.3.7\"", "\"" + std::string(version) + "\""),
                         {"\"DeviceFirmwareVersion\" is \"" + std::string(version) +
                          "\", not four dotted numbers"}});
    }
    // Returned by value; each test calls this once and walks the whole table.
    return cases;
}

// An expected reason ending in "..." matches any reason that starts with the text before the dots;
// any other expected reason must match exactly. An expected of just "..." would match everything.
bool Matches(const std::string& reason, const std::string& expected) {
    const std::string dots = "...";
    if (expected.size() >= dots.size() &&
        expected.compare(expected.size() - dots.size(), dots.size(), dots) == 0) {
        return reason.rfind(expected.substr(0, expected.size() - dots.size()), 0) == 0;
    }
    return reason == expected;
}

// The count must match before the per-index comparison, so a missing or extra reason fails here
// rather than being skipped, and reasons in another order fail too.
TEST(ShotRules, NamesEveryBreakOfTheRules) {
    for (const RejectCase& c : RejectCases()) {
        // The body goes into the trace so a failure shows the exact input that produced it.
        SCOPED_TRACE(std::string(c.name) + ": " + c.body);
        const std::vector<std::string> reasons = hlx_tools::CheckShotMessage(c.body);
        ASSERT_EQ(reasons.size(), c.reasons.size()) << ::testing::PrintToString(reasons);
        for (std::size_t i = 0; i < reasons.size(); ++i) {
            EXPECT_TRUE(Matches(reasons[i], c.reasons[i]))
                << reasons[i] << "\n  expected " << c.reasons[i];
        }
    }
}

// Text that does not parse, or parses to something other than an object, gives a single reason,
// checked by prefix because the parse error's wording follows it.
TEST(ShotRules, RejectsBodiesThatAreNoJsonObject) {
    struct Case {
        std::string body;
        const char* reason;  // a prefix
    };
    // The cut-off body lacks its closing brace, the extra-brace body has trailing text, and the
    // doubled comma leaves an empty member.
    const std::vector<Case> cases = {
        {"", "not JSON: "},
        {"{", "not JSON: "},
        {"not json", "not JSON: "},
        {kBallOnly.substr(0, kBallOnly.size() - 1), "not JSON: "},
        {kBallOnly + "}", "not JSON: "},
        {Replaced(kBallOnly, ",\n\"ShotType\"", ",\n,\n\"ShotType\""), "not JSON: "},
        // A raw line feed inside a value is not JSON.
        {Replaced(kBallOnly, "LM2-000123", "LM2\n000123"), "not JSON: "},
        // Text that is not UTF-8 is not JSON either, even in a value.
        {Replaced(kBallOnly, "LM2-000123", "LM2-\xE9"), "not JSON: "},
        {"[]", "not a JSON object"},
        {"\"Shot\"", "not a JSON object"},
        {"5", "not a JSON object"},
        {"null", "not a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::vector<std::string> reasons = hlx_tools::CheckShotMessage(c.body);
        ASSERT_EQ(reasons.size(), 1u) << ::testing::PrintToString(reasons);
        // rfind with position 0 can only find a match at the start, so this is a starts-with test.
        EXPECT_EQ(reasons[0].rfind(c.reason, 0), 0u) << reasons[0];
    }
}

// A body in a host's code page is no JSON, and the parse error quotes it: the
// reason, which goes back to the client as text, shows such bytes escaped.
TEST(ShotRules, QuotesBytesThatAreNotUtf8Escaped) {
    struct Case {
        const char* bytes;
        const char* first_escaped;  // the first byte that is no UTF-8, as the reason shows it
    };
    // Each byte sequence follows "LM2-" in the serial, so the parser's last-read text starts at
    // that value's opening quote and the escaped byte comes right after "LM2-".
    const Case cases[] = {
        {"\xE9", "\\xe9"},              // Latin-1
        {"\xFF", "\\xff"},              // never in UTF-8
        {"\x80", "\\x80"},              // a continuation byte alone
        {"\xC3", "\\xc3"},              // a character cut short by the quote
        {"\xC0\xAF", "\\xc0"},          // an overlong form
        {"\xED\xA0\x80", "\\xed"},      // a surrogate
        {"\xF4\x90\x80\x80", "\\xf4"},  // past U+10FFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_escaped);
        const std::vector<std::string> reasons = hlx_tools::CheckShotMessage(
            Replaced(kBallOnly, "LM2-000123", std::string("LM2-") + c.bytes));
        ASSERT_EQ(reasons.size(), 1u) << ::testing::PrintToString(reasons);
        // Escapes are lowercase hex, and only the first bad byte is checked, since later bytes may
        // or may not be shown.
        EXPECT_NE(reasons[0].find(std::string("last read: '\"LM2-") + c.first_escaped),
                  std::string::npos)
            << reasons[0];
        // nlohmann's dump throws on text that is not valid UTF-8, so this proves the reason can be
        // placed in a JSON answer.
        EXPECT_NO_THROW(nlohmann::json(reasons[0]).dump()) << "not UTF-8: " << reasons[0];
    }
}

// Only the ten text members and ShotType are required, reported in the body's member order; no
// float member and no Algorithm is missed, matching kEmptyState's eleven members.
TEST(ShotRules, AnEmptyObjectMissesEveryRequiredMember) {
    EXPECT_EQ(
        hlx_tools::CheckShotMessage("{}"),
        (std::vector<std::string>{
            "missing member \"SDKValidationToken\"", "missing member \"SessionGuid\"",
            "missing member \"Company\"", "missing member \"Facility\"", "missing member \"BayID\"",
            "missing member \"DeviceType\"", "missing member \"DeviceSerialNumber\"",
            "missing member \"DeviceFirmwareVersion\"", "missing member \"DeviceHardwareVersion\"",
            "missing member \"CallerApplication\"", "missing member \"ShotType\""}));
}

}  // namespace
