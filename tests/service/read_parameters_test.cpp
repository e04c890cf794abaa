// The read API's query: splitting and decoding, times, and the parameters
// each route takes.
#include <gtest/gtest.h>

#include "query_string.h"
#include "read_parameters.h"
#include "rfc3339.h"

namespace {

using namespace hlx_service;

// Names are decoded as well as values, so "%62efore" arrives as "before". "+" becomes a space, and
// "%2d" shows that lower-case hex digits are taken. The empty piece between "&&" is skipped, while
// "kind=" keeps its name with an empty value.
TEST(QueryString, SplitsAndDecodesNamesAndValues) {
    const RequestTarget target =
        SplitTarget("/api/shots?bay=Bay+1%2C%20north&device=LM2%2d1&&kind=&%62efore=7");
    EXPECT_EQ(target.error, "");
    EXPECT_EQ(target.path, "/api/shots");
    const std::map<std::string, std::string> expected = {
        {"bay", "Bay 1, north"}, {"device", "LM2-1"}, {"kind", ""}, {"before", "7"}};
    EXPECT_EQ(target.query, expected);
    EXPECT_EQ(SplitTarget("/healthz").query.size(), 0u);
    // Decoding works on raw bytes with no text check: "%00" gives a one-byte name holding a zero
    // byte, and "%ff" gives the single byte 0xFF.
    EXPECT_EQ(SplitTarget("/x?%00=%ff").query.at(std::string(1, '\0')), "\xff");
}

TEST(QueryString, RefusesBadEscapesAndRepeatedNames) {
    // Each target is refused: a lone "%", one hex digit, a non-hex digit, a bad escape inside a
    // name, and "%%41", where the "%" after the first is not a hex digit.
    for (const char* target : {"/a?bay=%", "/a?bay=%4", "/a?bay=%4g", "/a?b%zy=1", "/a?bay=%%41"}) {
        EXPECT_NE(SplitTarget(target).error.find("bad percent-encoding"), std::string::npos)
            << target;
    }
    EXPECT_EQ(SplitTarget("/a?limit=1&limit=2").error, "limit: given more than once");
    // Repeats are found after decoding, since "li%6dit" decodes to "limit".
    EXPECT_EQ(SplitTarget("/a?limit=1&li%6dit=2").error, "limit: given more than once");
}

TEST(Rfc3339, WritesUtcWithMilliseconds) {
    EXPECT_EQ(Rfc3339(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(Rfc3339(1797140102123), "2026-12-13T05:35:02.123Z");
    EXPECT_EQ(Rfc3339(951782400000), "2000-02-29T00:00:00.000Z");
    // Times before the epoch round down to the earlier millisecond rather than toward zero: -1
    // gives 23:59:59.999 on the day before.
    EXPECT_EQ(Rfc3339(-1), "1969-12-31T23:59:59.999Z");
}

// The offset is subtracted to reach UTC, so 06:35+01:00 gives 05:35Z. One fractional digit counts
// as tenths (".1" is 100 ms), and digits past the millisecond are cut off (".123999" gives 123).
TEST(Rfc3339, ReadsTimesWithZoneOrOffset) {
    const struct {
        const char* text;
        std::int64_t ms;
    } cases[] = {
        {"2026-12-13T05:35:02.123Z", 1797140102123},
        {"2026-12-13t05:35:02.123z", 1797140102123},
        {"2026-12-13T05:35:02Z", 1797140102000},
        {"2026-12-13T05:35:02.1Z", 1797140102100},
        {"2026-12-13T05:35:02.123999Z", 1797140102123},
        {"2026-12-13T06:35:02.123+01:00", 1797140102123},
        {"2026-12-13T06:35:02.123 01:00", 1797140102123},  // "+" arrived as a space
        {"2026-12-12T23:35:02.123-06:00", 1797140102123},
        {"2000-02-29T00:00:00Z", 951782400000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseRfc3339(c.text), c.ms) << c.text;
    }
    // Refused forms: no zone, an empty fraction, impossible dates (Feb 29 of 2026, Apr 31), hour
    // 24, a 60th minute or second, a space before the time, an offset without its colon, trailing
    // text, a two-digit year, and offset hour 24.
    for (const char* bad :
         {"", "2026-12-13", "2026-12-13T05:35:02", "2026-12-13T05:35:02.Z", "2026-13-01T00:00:00Z",
          "2026-02-29T00:00:00Z", "2026-04-31T00:00:00Z", "2026-12-13T24:00:00Z",
          "2026-12-13T05:60:00Z", "2026-12-13T05:35:60Z", "2026-12-13 05:35:02Z",
          "2026-12-13T05:35:02+0100", "2026-12-13T05:35:02+01:00x", "2026-12-13T05:35:02ZZ",
          "26-12-13T05:35:02Z", "2026-12-13T05:35:02+24:00", "+2026-12-13T05:35:02Z"}) {
        EXPECT_EQ(ParseRfc3339(bad), std::nullopt) << bad;
    }
}

// "since" takes RFC 3339 and "until" takes whole milliseconds since the epoch; the parser accepts
// both forms.
TEST(ShotQueryParameters, TakesEveryFilter) {
    const ParsedShotQuery parsed = ParseShotQuery({{"bay", "Bay 1"},
                                                   {"device", "LM2-1"},
                                                   {"kind", "putt"},
                                                   {"since", "2026-12-13T05:35:02.123Z"},
                                                   {"until", "1797140103000"},
                                                   {"before", "42"},
                                                   {"limit", "1000"},
                                                   {"repeats", "1"}});
    ASSERT_EQ(parsed.error, "");
    const ShotQuery& q = parsed.query;
    EXPECT_EQ(q.bay, "Bay 1");
    EXPECT_EQ(q.device, "LM2-1");
    EXPECT_EQ(q.putt, true);
    EXPECT_EQ(q.since_ms, 1797140102123);
    EXPECT_EQ(q.until_ms, 1797140103000);
    EXPECT_EQ(q.before_id, 42);
    EXPECT_EQ(q.limit, 1000);
    EXPECT_TRUE(q.repeats);

    // With no parameters, limit falls back to 100 and putt is left empty. "kind=shot" sets putt to
    // false, which is not the same as leaving it empty.
    const ParsedShotQuery none = ParseShotQuery({});
    EXPECT_EQ(none.query.limit, 100);
    EXPECT_FALSE(none.query.putt);
    EXPECT_FALSE(none.query.repeats);
    EXPECT_EQ(ParseShotQuery({{"kind", "shot"}}).query.putt, false);
}

// Each reason is checked only as a prefix of the error, through rfind at 0. The value is quoted,
// and a control byte in an unknown name is written as \x0a.
TEST(ShotQueryParameters, RefusesEachMalformedValueWithTheReason) {
    const struct {
        const char* name;
        const char* value;
        const char* reason;
    } cases[] = {
        {"limit", "0", "limit: \"0\" is not a whole number from 1 to 1000"},
        {"limit", "1001", "limit: \"1001\" is not a whole number from 1 to 1000"},
        {"limit", "-1", "limit: \"-1\" is not"},
        {"limit", "", "limit: \"\" is not"},
        {"limit", "10x", "limit: \"10x\" is not"},
        {"limit", "99999999999999999999", "limit: \"99999999999999999999\" is not"},
        {"before", "0", "before: \"0\" is not a shot id"},
        {"before", "abc", "before: \"abc\" is not a shot id"},
        {"before", "1.5", "before: \"1.5\" is not a shot id"},
        {"kind", "Shot", "kind: \"Shot\" is neither shot nor putt"},
        {"kind", "", "kind: \"\" is neither"},
        {"since", "yesterday", "since: \"yesterday\" is neither an RFC 3339 time"},
        {"until", "2026-02-30T00:00:00Z", "until: \"2026-02-30T00:00:00Z\" is neither"},
        {"since", "", "since: \"\" is neither"},
        {"since", "-5", "since: \"-5\" is neither"},
        {"repeats", "yes", "repeats: \"yes\" is neither 0 nor 1"},
        {"limt", "5", "unknown parameter \"limt\""},
        {"bay\n", "5", "unknown parameter \"bay\\x0a\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        const std::string error = ParseShotQuery({{c.name, c.value}}).error;
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
    }
}

// Only "limit" is taken here; any other name is an error, and the limit keeps the same 1 to 1000
// range.
TEST(LimitParameter, IsAllRejectionsTake) {
    EXPECT_EQ(ParseLimitOnly({}).limit, 100);
    EXPECT_EQ(ParseLimitOnly({{"limit", "7"}}).limit, 7);
    EXPECT_NE(ParseLimitOnly({{"limit", "1001"}}).error, "");
    EXPECT_NE(ParseLimitOnly({{"bay", "1"}}).error, "");
}

}  // namespace
