// The service token kept out of what the service's page and API show.
#include <gtest/gtest.h>

#include <string>

#include "shot_rules.h"
#include "token_redaction.h"

namespace {

using hlx_tools::RedactTokenInBody;
using hlx_tools::RedactTokenInReason;

TEST(TokenRedaction, HidesEveryTokenValueInTheBodyWhateverItsForm) {
    struct Case {
        const char* name;
        std::string body;
        std::string redacted;
    };
    const Case cases[] = {
        {"string", R"j({"SDKValidationToken":"s3cret",
"BayID":"10"})j",
         R"j({"SDKValidationToken":"(redacted)",
"BayID":"10"})j"},
        {"empty hides nothing", R"j({"SDKValidationToken":"","BayID":"10"})j",
         R"j({"SDKValidationToken":"","BayID":"10"})j"},
        {"escaped quotation mark inside", R"j({"SDKValidationToken":"a\"b,c","x":"1"})j",
         R"j({"SDKValidationToken":"(redacted)","x":"1"})j"},
        {"key written with an escape", R"j({"SDKValidation\u0054oken":"s3cret"})j",
         R"j({"SDKValidation\u0054oken":"(redacted)"})j"},
        {"white space around the colon", "{\"SDKValidationToken\" :\n\t\"s3cret\"}",
         "{\"SDKValidationToken\" :\n\t\"(redacted)\"}"},
        {"repeated", R"j({"SDKValidationToken":"one","SDKValidationToken":"two"})j",
         R"j({"SDKValidationToken":"(redacted)","SDKValidationToken":"(redacted)"})j"},
        {"number", R"j({"SDKValidationToken":12345,"x":"1"})j",
         R"j({"SDKValidationToken":(redacted),"x":"1"})j"},
        {"string never closed", R"j({"BayID":"10","SDKValidationToken":"s3cr)j",
         R"j({"BayID":"10","SDKValidationToken":"(redacted))j"},
        {"the key's name as a value is no key",
         R"j({"Company":"SDKValidationToken","x":"s3cret"})j",
         R"j({"Company":"SDKValidationToken","x":"s3cret"})j"},
        {"the key's name inside another value",
         R"j({"Company":"\"SDKValidationToken\":\"s3cret\"","x":"1"})j",
         R"j({"Company":"\"SDKValidationToken\":\"s3cret\"","x":"1"})j"},
        {"not JSON at all", "SDKValidationToken=s3cret", "SDKValidationToken=s3cret"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RedactTokenInBody(c.body), c.redacted) << c.name;
    }
}

// A parse error quotes the body around the failing byte ("last read: ...");
// where that may reach into the token, the quote goes.
TEST(TokenRedaction, HidesTheParseErrorExcerptWhereItMayReachTheToken) {
    struct Case {
        const char* name;
        std::string body;
        bool hidden;
    };
    const Case cases[] = {
        {"control byte in the token", "{\"SDKValidationToken\":\"s3c\x01ret\",\n\"x\":\"1\"}",
         true},
        {"bad escape in the token", "{\"x\":\"1\",\n\n\"SDKValidationToken\":\"s3c\\qret\"}", true},
        {"token never closed", "{\"x\":\"1\",\n\"SDKValidationToken\":\"s3cret", true},
        {"token not a string", "{\"SDKValidationToken\":s3cret}", true},
        {"error right after the token", "{\"SDKValidationToken\":\"s3cret\"x}", true},
        {"error two lines later",
         "{\"SDKValidationToken\":\"s3cret\",\n\"BayID\":\"10\",\n\"x\":\"a\x01\"}", false},
        {"error with an empty token", "{\"SDKValidationToken\":\"\",\n\"x\":\"a\x01\"}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const hlx_tools::ShotMessage message = hlx_tools::ReadShotMessage(c.body);
        ASSERT_EQ(message.reasons.size(), 1u);
        const std::string& reason = message.reasons[0];
        ASSERT_NE(reason.find("; last read: '"), std::string::npos) << reason;
        const std::string redacted = RedactTokenInReason(c.body, reason);
        EXPECT_EQ(redacted.find("s3c"), std::string::npos) << redacted;
        if (c.hidden) {
            EXPECT_EQ(redacted,
                      reason.substr(0, reason.find("last read: ")) + "last read: (redacted)");
        } else {
            EXPECT_EQ(redacted, reason);
        }
    }
}

TEST(TokenRedaction, LeavesReasonsWithoutAnExcerptAsTheyAre) {
    const std::string body = R"j({"SDKValidationToken":"s3cret","ShotType":"Drive"})j";
    const std::string reason = R"j("ShotType" is "Drive", neither "Shot" nor "Putt")j";
    EXPECT_EQ(RedactTokenInReason(body, reason), reason);
}

}  // namespace
