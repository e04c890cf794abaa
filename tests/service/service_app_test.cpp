// The service's answers, asked through RequestHandler::Handle with a test
// double of the store: posts, the read API, health, metrics and the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bay_order.h"
#include "openapi.h"
#include "routes.h"
#include "service/service_app_fixture.h"
#include "service/shot_messages.h"

namespace {

using namespace hlx_service;
using hlx_service_test::kJson;
using hlx_service_test::kStart;
using hlx_service_test::ServiceAppTest;
using nlohmann::json;
using shot_messages::Replaced;

TEST_F(ServiceAppTest, AStoredShotIsAnsweredAndServedBack) {
    // Launched upwards, so that it flies.
    const HttpAnswer answer =
        Post(Replaced(Replaced(shot_messages::kFullShot, "LM2-000123", "LM2-000777"),
                      "\"Elevation_DEG\":\"-0.000000\"", "\"Elevation_DEG\":\"11.500000\""));
    EXPECT_EQ(answer.status, 200);
    EXPECT_FALSE(answer.drop);

    // records() returns the records by value, so the checks below read a snapshot; exactly one
    // record proves the post stored once.
    const std::vector<ShotRecord> records = store_.records();
    ASSERT_EQ(records.size(), 1u);
    const ShotRecord& record = records[0];
    EXPECT_EQ(record.received_ms, kStart);
    EXPECT_EQ(record.from, "127.0.0.5");
    EXPECT_EQ(record.bay, "Bay 7");
    // SDKValidationToken is dropped from the members, so SessionGuid comes first and 27 members
    // remain.
    EXPECT_EQ(record.members.front().first, "SessionGuid");  // the token left out
    EXPECT_EQ(record.members.size(), 27u);
    // The token value must appear nowhere in the kept body. rfind(prefix, 0) == 0 is a starts-with
    // test: the body must begin with the token member whose value is replaced by "(redacted)".
    EXPECT_EQ(record.body.find("tok-7"), std::string::npos);
    EXPECT_EQ(record.body.rfind("{\"SDKValidationToken\":\"(redacted)\",\n", 0), 0u);

    // A single shot fills the first page, so no cursor is given and "next" is null.
    const json page = Get("/api/shots");
    ASSERT_EQ(page.at("shots").size(), 1u);
    EXPECT_EQ(page.at("next"), nullptr);
    const json& shot = page.at("shots")[0];
    EXPECT_EQ(shot.at("id"), 1);
    // receivedAt is the fake clock's kStart, written as UTC with milliseconds.
    EXPECT_EQ(shot.at("receivedAt"), "2026-12-13T05:35:02.123Z");
    EXPECT_EQ(shot.at("from"), "127.0.0.5");
    EXPECT_EQ(shot.at("bay"), "Bay 7");
    EXPECT_EQ(shot.at("kind"), "shot");
    // The device object gathers the message's device fields; its serial is the swapped one, which
    // proves it is read from the body.
    EXPECT_EQ(shot.at("device"), json({{"type", "LM-2"},
                                       {"serial", "LM2-000777"},
                                       {"firmware", "4294967295.0.10.7"},
                                       {"hardware", "HW-B"}}));
    EXPECT_EQ(shot.at("company"), "Corvantis Zizere");
    EXPECT_EQ(shot.at("facility"), "Corvantis Range");
    EXPECT_EQ(shot.at("bayId"), "10");
    // An empty SessionGuid in the message stays an empty string, not null.
    EXPECT_EQ(shot.at("sessionGuid"), "");
    EXPECT_EQ(shot.at("callerApplication"), "SDK");
    // Only the 17 measures in the message are copied into "values", as numbers parsed from their
    // strings; 67.056 and -250.5 come from the fixed message text.
    EXPECT_EQ(shot.at("values").size(), 17u);
    EXPECT_EQ(shot.at("values").at("BallSpeed_MS"), 67.056);
    EXPECT_EQ(shot.at("values").at("SideSpin_RPM"), -250.5);
    // The first time a shot is seen it repeats nothing, so repeatOf is null.
    EXPECT_EQ(shot.at("repeatOf"), nullptr);

    // The log line: the launch as the message had it, then the flight stored
    // with the shot, in metres and yards.
    ASSERT_TRUE(record.flight);
    // The expected flight text uses the same %.1f formatting as the service and divides metres by
    // 0.9144 to get yards; for example, a carry of 200.0 m would print as 218.7 yd.
    char flight[128];
    std::snprintf(flight, sizeof flight, "carry %.1f m (%.1f yd), total %.1f m (%.1f yd)",
                  record.flight->carry_m, record.flight->carry_m / 0.9144, record.flight->total_m,
                  record.flight->total_m / 0.9144);
    // The launch is printed from the message and not from the flight: 67.056 m/s is 150.0 mph and
    // 44.70 m/s is 100.0 mph, and a side spin of -250.5 prints as -250.
    EXPECT_NE(Log().find("Shot from LM2-000777: ball 67.06 m/s (150.0 mph), elevation 11.50 deg, "
                         "azimuth 0.00 deg, back spin 3000 rpm, side spin -250 rpm, club 44.70 m/s "
                         "(100.0 mph), efficiency 1.50; flight: " +
                         std::string(flight) + "\n"),
              std::string::npos)
        << Log();
    // A shot without back spin has no flight, and its line says none.
    EXPECT_EQ(Post(Replaced(shot_messages::kBallOnly, "LM2-000123", "LM2-000777")).status, 200);
    // The ball-only message has no spin or club values, so its line ends after the azimuth and has
    // no "flight:" part.
    EXPECT_NE(Log().find("Shot from LM2-000777: ball 44.70 m/s (100.0 mph), elevation 12.50 deg, "
                         "azimuth -1.20 deg\n"),
              std::string::npos)
        << Log();
}

// Posts the same putt twice, one minute apart. Both are answered 200 and both are kept, but the
// second is marked as a repeat of shot #1.
TEST_F(ServiceAppTest, ARepeatIsAnswered200AndLeftOutUnlessAskedFor) {
    EXPECT_EQ(Post(shot_messages::kPutt).status, 200);
    now_ms_ += 60000;
    EXPECT_EQ(Post(shot_messages::kPutt).status, 200);
    // By default the list leaves repeats out, so only the first putt is shown.
    EXPECT_EQ(Get("/api/shots").at("shots").size(), 1u);
    const json all = Get("/api/shots?repeats=1");
    ASSERT_EQ(all.at("shots").size(), 2u);
    // Newest first: entry [0] is shot 2, which points back to shot 1.
    EXPECT_EQ(all.at("shots")[0].at("repeatOf"), 1);
    EXPECT_EQ(all.at("shots")[0].at("kind"), "putt");
    EXPECT_NE(Log().find("(repeat of #1)"), std::string::npos) << Log();
}

// A ShotType that is neither Shot nor Putt is refused with 400. The reason goes back as plain
// text, and nothing is stored.
TEST_F(ServiceAppTest, AnInvalidMessageGetsItsReasonsAndIsKeptAsARejection) {
    const std::string bad = Replaced(shot_messages::kFullShot, "\"Shot\"}", "\"Drive\"}");
    const HttpAnswer answer = Post(bad);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, "\"ShotType\" is \"Drive\", neither \"Shot\" nor \"Putt\"\n");
    EXPECT_EQ(answer.content_type, "text/plain; charset=utf-8");
    EXPECT_TRUE(store_.records().empty());

    // A body past the cap, and one whose parse error quotes the token.
    Post(std::string(9000, ' ') + bad);
    // Unterminated JSON, so the parse error could quote the token; its kept form must not.
    Post("{\"SDKValidationToken\":\"tok-7");

    const json rejections = Get("/api/rejections");
    // Three refusals, newest first: [0] is the broken JSON, [1] is the long body and [2] is the
    // Drive message posted first.
    ASSERT_EQ(rejections.at("rejections").size(), 3u);
    const json& first = rejections.at("rejections")[2];
    EXPECT_EQ(first.at("status"), 400);
    EXPECT_EQ(first.at("from"), "127.0.0.5");
    EXPECT_EQ(first.at("receivedAt"), "2026-12-13T05:35:02.123Z");
    EXPECT_EQ(first.at("reasons"),
              json::array({"\"ShotType\" is \"Drive\", neither \"Shot\" nor \"Putt\""}));
    EXPECT_EQ(
        first.at("body").get<std::string>().rfind("{\"SDKValidationToken\":\"(redacted)\"", 0), 0u);
    // A list holds each body's head; its id gives the whole, as kept.
    const json& long_one = rejections.at("rejections")[1];
    // The list shows only the first 200 bytes of a body, here all spaces, and bodyBytes gives the
    // size that was kept.
    EXPECT_EQ(long_one.at("body").get<std::string>(), std::string(200, ' '));
    EXPECT_EQ(long_one.at("bodyBytes"), 8192);
    // dump() writes the numeric id as plain digits, so the target reads /api/rejections/ followed
    // by that number.
    const std::string whole_target = "/api/rejections/" + long_one.at("id").dump();
    const json whole = Get(whole_target).at("rejection");
    EXPECT_EQ(whole.at("body").get<std::string>().size(), 8192u);
    EXPECT_EQ(whole.at("bodyBytes"), 8192);
    EXPECT_EQ(whole.at("reasons"), long_one.at("reasons"));
    // An unknown id, zero, text, an extra segment and a negative id are each answered 404.
    for (const char* target : {"/api/rejections/99", "/api/rejections/0", "/api/rejections/x",
                               "/api/rejections/1/2", "/api/rejections/-1"}) {
        EXPECT_EQ(Ask("GET", target).status, 404) << target;
    }
    // The single-rejection read takes no query parameters, so any parameter is a 400.
    EXPECT_EQ(Ask("GET", whole_target + "?limit=1").status, 400);
    EXPECT_EQ(rejections.dump().find("tok-7"), std::string::npos) << rejections.dump();
    EXPECT_EQ(Get("/api/rejections?limit=1").at("rejections").size(), 1u);
    EXPECT_EQ(Log().find("tok-7"), std::string::npos) << Log();
}

// 1,000 refusals of control bytes once made a 49 MB answer, built whole in
// memory: now it is streamed, and stops short of 1 MiB as valid JSON.
TEST_F(ServiceAppTest, TheRefusalsAnswerIsStreamedAndAtMostOneMebibyte) {
    // Fills the store with 1000 refusals, each with 20 reasons of 150 control bytes and an
    // 8192-byte body, so that a full list would be far over the cap.
    for (int i = 0; i < 1000; ++i) {
        Rejection rejection;
        rejection.status = 400;
        rejection.reasons.assign(20, std::string(150, '\x02'));
        rejection.body = std::string(8192, '\x01');
        store_.AddRejection(rejection);
    }
    const HttpAnswer answer = Ask("GET", "/api/rejections?limit=1000");
    EXPECT_EQ(answer.status, 200);
    // The answer may be at most 1 MiB (1048576 bytes) and must come within 8000 bytes of it, so it
    // is cut close to the cap and not far short of it.
    EXPECT_LE(answer.body.size(), 1u << 20);
    EXPECT_GT(answer.body.size(), (1u << 20) - 8000);
    // pieces_ counts how many pieces the answer was sent in; more than ten shows it was streamed
    // rather than sent as one buffer.
    EXPECT_GT(pieces_, 10);  // one a refusal
    // Even though it was cut, the body must still parse as JSON and hold some refusals but not all
    // 1000.
    const json list = json::parse(answer.body).at("rejections");
    ASSERT_GT(list.size(), 0u);
    EXPECT_LT(list.size(), 1000u);
    EXPECT_EQ(list[0].at("id"), 1000);  // the newest first
    EXPECT_EQ(list[0].at("bodyBytes"), 8192);

    // A body that breaks a rule with each of many members keeps 20 reasons
    // and a count of the rest; its sender hears them all.
    std::string members = "{";
    // Builds a body of 30 members u0 to u29, plus a member "x", each of which breaks a rule and so
    // adds its own reason.
    for (int i = 0; i < 30; ++i) {
        members += "\"u" + std::to_string(i) + "\":\"1\",\n";
    }
    const HttpAnswer refused = Post(members + "\"x\":\"1\"}");
    EXPECT_EQ(refused.status, 400);
    const json kept = Get("/api/rejections?limit=1").at("rejections")[0].at("reasons");
    // 20 reasons are kept, plus a 21st that only counts the rest.
    ASSERT_EQ(kept.size(), 21u);
    const std::string rest = kept[20];
    // The sender's answer has one reason per line; if it had 31 lines, the kept 21st reason would
    // read "and 11 more reasons".
    EXPECT_EQ(rest,
              "and " +
                  std::to_string(std::count(refused.body.begin(), refused.body.end(), '\n') - 20) +
                  " more reasons");
}

// Sets up a tokens file with two accepted tokens. A wrong token and an empty token are each
// refused with 403, the listed token is accepted, and no token shows up in any output.
TEST_F(ServiceAppTest, WithATokensFileAnotherTokenIs403AndShownNowhere) {
    const InForce<AcceptedTokens> tokens(
        AcceptedTokens::FromText("range-token-1\nrange-token-2\n"));
    // Build rebuilds the app under test with the tokens in force, so it must come before the
    // posts.
    Build({}, &tokens);
    const std::string wrong = Replaced(shot_messages::kFullShot, "tok-7", "tok-wrong-77");
    const std::string right = Replaced(shot_messages::kFullShot, "tok-7", "range-token-2");

    const HttpAnswer refused = Post(wrong);
    EXPECT_EQ(refused.status, 403);
    // kBallOnly carries an empty token, and an empty token is not in the accepted list.
    EXPECT_EQ(Post(shot_messages::kBallOnly).status, 403);  // an empty token
    EXPECT_EQ(Post(right).status, 200);
    ASSERT_EQ(store_.records().size(), 1u);

    const json rejections = Get("/api/rejections");
    // Two refusals; [1] is the older one, the wrong token.
    ASSERT_EQ(rejections.at("rejections").size(), 2u);
    EXPECT_EQ(rejections.at("rejections")[1].at("status"), 403);
    EXPECT_EQ(rejections.at("rejections")[1].at("reasons"),
              json::array({"the validation token is not accepted"}));
    const ShotRecord stored = store_.records()[0];
    // Joins every output that could show a token: the refusal answer, the log, both lists, and the
    // stored body and members.
    std::string everything =
        refused.body + Log() + rejections.dump() + Get("/api/shots").dump() + stored.body;
    for (const auto& [key, value] : stored.members) {
        everything += key + value;
    }
    // "range-token" is a prefix of both accepted tokens, so a single search covers each of them.
    for (const char* token : {"tok-wrong-77", "range-token"}) {
        EXPECT_EQ(everything.find(token), std::string::npos) << token;
    }
}

// A web page can post a simple form through a browser, never JSON.
TEST_F(ServiceAppTest, APostThatDoesNotSayJsonIs415AndKept) {
    // The media type is matched without regard to case, spaces or parameters, but it must be
    // exactly application/json: "application/jsonx" is refused, so a prefix match is not enough.
    const struct {
        const char* type;
        int status;
    } cases[] = {
        {"", 415},
        {"text/plain", 415},
        {"text/plain; charset=utf-8", 415},
        {"application/x-www-form-urlencoded", 415},
        {"multipart/form-data; boundary=x", 415},
        {"application/jsonx", 415},
        {"application/json", 200},
        {"Application/JSON ; charset=utf-8", 200},
    };
    for (const auto& c : cases) {
        now_ms_ += 60000;  // no repeat
        const HttpAnswer answer = Ask("POST", kShotPath, shot_messages::kFullShot, c.type);
        EXPECT_EQ(answer.status, c.status) << c.type;
        if (c.status == 415) {
            EXPECT_EQ(answer.body, "a shot is posted as Content-Type: application/json\n");
        }
    }
    // Only the two JSON cases are stored; the six 415 answers are each kept as a refusal.
    EXPECT_EQ(store_.records().size(), 2u);
    const json rejections = Get("/api/rejections");
    ASSERT_EQ(rejections.at("rejections").size(), 6u);
    // The newest refusal is the last refused case, application/jsonx.
    EXPECT_EQ(rejections.at("rejections")[0].at("status"), 415);
    EXPECT_EQ(rejections.dump().find("tok-7"), std::string::npos);
}

// Twenty refused tokens a minute from one sender; then 429 until the minute
// is over, whatever the token, and the others post on.
TEST_F(ServiceAppTest, RefusedTokensPastTwentyAMinuteAre429UntilTheMinuteIsOver) {
    // After 20 refused tokens from one sender within a minute, that sender gets 429 for the rest
    // of the minute even with a good token, while other senders go on as before.
    InForce<AcceptedTokens> tokens(AcceptedTokens::FromText("range-token-1\n"));
    Build({}, &tokens);
    const std::string wrong = Replaced(shot_messages::kFullShot, "tok-7", "guess");
    const std::string right = Replaced(shot_messages::kFullShot, "tok-7", "range-token-1");
    const auto post = [&](const std::string& body, const char* from) {
        return Ask("POST", kShotPath, body, kJson, from);
    };
    // The 20 wrong posts go out one second apart, from kStart+1000 to kStart+20000, and each is
    // answered 403.
    for (int i = 0; i < 20; ++i) {
        now_ms_ += 1000;
        ASSERT_EQ(post(wrong, "10.0.0.9").status, 403) << i;
    }
    // The minute is counted from the first refusal, kStart+1000, and ends at kStart+61000.
    const std::int64_t first = kStart + 1000;
    const HttpAnswer limited = post(right, "10.0.0.9");
    // At kStart+20000 there are 41000 ms left, so Retry-After is "41" seconds.
    EXPECT_EQ(limited.status, 429);
    ASSERT_EQ(limited.fields.size(), 1u);
    EXPECT_EQ(limited.fields[0], std::make_pair(std::string("Retry-After"), std::string("41")));
    now_ms_ = first + 59500;
    // With 500 ms left, Retry-After rounds up to "1" and does not fall to 0.
    EXPECT_EQ(post(right, "10.0.0.9").fields.at(0).second, "1");
    EXPECT_EQ(post(wrong, "10.0.0.8").status, 403);  // another sender
    EXPECT_EQ(post(right, "10.0.0.8").status, 200);
    // Once the full minute has passed, the same sender is served again.
    now_ms_ = first + 60000;
    EXPECT_EQ(post(right, "10.0.0.9").status, 200);
    // A new minute, a new count.
    now_ms_ += 1000;
    EXPECT_EQ(post(wrong, "10.0.0.9").status, 403);
    EXPECT_EQ(post(wrong, "10.0.0.9").status, 403);
    // The limited posts are not kept: a guesser would fill the refusals.
    EXPECT_EQ(Get("/api/rejections?limit=1000").at("rejections").size(), 23u);

    // Tokens read again take the place of the old ones.
    tokens.Replace(AcceptedTokens::FromText("range-token-2\n"));
    now_ms_ += 60000;
    EXPECT_EQ(post(right, "10.0.0.7").status, 403);
    now_ms_ += 60000;
    // Replacing "token-1" with "token-2" turns the body's token into range-token-2, which is now
    // accepted.
    EXPECT_EQ(post(Replaced(right, "token-1", "token-2"), "10.0.0.7").status, 200);
}

TEST_F(ServiceAppTest, OnlyMappedBaysRefusesAnUnnamedDeviceWith403AndKeepsIt) {
    // Under BayRule::kMappedOnly, only a device listed in the bays file may post; any other device
    // is refused with 403, and the refusal is kept with the token hidden.
    Build({}, nullptr, BayRule::kMappedOnly);
    const HttpAnswer refused = Post(shot_messages::kFullShot);  // LM2-000123, not mapped
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body, "the device \"LM2-000123\" is not named in the bays file\n");
    EXPECT_EQ(Post(Replaced(shot_messages::kFullShot, "LM2-000123", "LM2-000777")).status, 200);
    ASSERT_EQ(store_.records().size(), 1u);
    const json rejections = Get("/api/rejections");
    ASSERT_EQ(rejections.at("rejections").size(), 1u);
    EXPECT_EQ(rejections.at("rejections")[0].at("status"), 403);
    EXPECT_EQ(rejections.dump().find("tok-7"), std::string::npos);
}

TEST_F(ServiceAppTest, AnswersStoredShotsAsTheTestFlagsSay) {
    // The three values are the test flags: the status to answer, a delay before answering, and
    // whether to drop the connection. The shot is stored whatever they say.
    Build({503, std::chrono::milliseconds(250), false});
    const HttpAnswer told = Post(shot_messages::kPutt);
    EXPECT_EQ(told.status, 503);
    EXPECT_EQ(told.delay, std::chrono::milliseconds(250));
    EXPECT_NE(Log().find("(answered 503)"), std::string::npos);
    Build({200, std::chrono::milliseconds(0), true});
    // With drop set, the answer is marked to be dropped, and the log notes it.
    EXPECT_TRUE(Post(shot_messages::kFullShot).drop);
    EXPECT_NE(Log().find("(dropped)"), std::string::npos);
    EXPECT_EQ(store_.records().size(), 2u);  // stored all the same
}

// When the store fails, the client must never be told 200: a failed insert is answered 503 with
// Retry-After 1, and a failed read on any read route is answered 503 with a plain reason.
TEST_F(ServiceAppTest, AFailingStoreIs503WithRetryAfterNever200) {
    store_.inserts_fail = true;
    const HttpAnswer post = Post(shot_messages::kFullShot);
    EXPECT_EQ(post.status, 503);
    EXPECT_EQ(post.fields, (decltype(post.fields){{"Retry-After", "1"}}));
    EXPECT_EQ(store_.Stats().shots_stored, 0u);

    store_.reads_fail = true;
    // Every route that reads the store, /healthz included, is expected to turn a failed read into
    // 503.
    for (const char* target : {"/api/shots", "/api/shots.csv", "/api/bays", "/api/sessions?bay=1",
                               "/api/rejections", "/healthz"}) {
        const HttpAnswer answer = Ask("GET", target);
        EXPECT_EQ(answer.status, 503) << target;
        // A plain reason: the store's own text is for the log alone.
        EXPECT_EQ(answer.body.find("the double"), std::string::npos) << answer.body;
    }
    // Once the store works again, posting and health go back to normal.
    store_.reads_fail = false;
    store_.inserts_fail = false;
    EXPECT_EQ(Post(shot_messages::kFullShot).status, 200);
    const HttpAnswer health = Ask("GET", "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");
}

// Checks how each method and path is routed: a known path with the wrong method gets 405 with an
// Allow field first, a path the router does not know gets 404, and a method HTTP does not define
// gets 501.
TEST_F(ServiceAppTest, RoutesMethodsAndPaths) {
    const struct {
        const char* method;
        const char* target;
        int status;
        const char* allow;
    } cases[] = {
        {"GET", kShotPath, 405, "POST"},
        {"PUT", kShotPath, 405, "POST"},
        {"DELETE", kShotPath, 405, "POST"},
        {"POST", "/api/shots", 405, "GET, HEAD"},
        {"POST", "/", 405, "GET, HEAD"},
        {"HEAD", "/api/bays", 200, nullptr},
        {"POST", "/api/shot/other", 404, nullptr},
        {"GET", "/api/shots/", 404, nullptr},
        {"GET", "/index.html", 404, nullptr},
        {"GET", "/?from=browser", 200, nullptr},
        {"GET", "/metrics?x=1", 200, nullptr},
        {"POST", "/api/shots/1/trajectory", 405, "GET, HEAD"},
        {"GET", "/api/shots/1/trajectory/", 404, nullptr},
        {"GET", "/api/shots/trajectory", 404, nullptr},
        {"GET", "/api/shots/1/2/trajectory", 404, nullptr},
        {"POST", "/api/shots/1/2/trajectory", 404, nullptr},
        {"GET", "/api/rejections/", 404, nullptr},
        {"GET", "/api/rejections/1/2", 404, nullptr},
        {"GET", "/api/openapi.json?x=1", 200, nullptr},
        {"PUT", "/api/openapi.json", 405, "GET, HEAD"},
        // Methods HTTP does not define are not known on any path.
        {"BREW", kShotPath, 501, nullptr},
        {"PROPFIND", "/api/shots", 501, nullptr},
        {"get", "/", 501, nullptr},
        {"FOO", "/no/such/path", 501, nullptr},
    };
    // SCOPED_TRACE labels each failure with its method and target.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        const HttpAnswer answer = Ask(c.method, c.target);
        EXPECT_EQ(answer.status, c.status);
        // Where a 405 is expected, Allow must be the first field; HEAD is listed wherever GET is.
        if (c.allow != nullptr) {
            ASSERT_FALSE(answer.fields.empty());
            EXPECT_EQ(answer.fields.front(),
                      (std::pair<std::string, std::string>{"Allow", c.allow}));
        }
    }
    // The root page must not need anything from outside itself: no src= attributes, no @import,
    // only data: URLs in link tags, and only url(#...) references to its own parts.
    const HttpAnswer page = Ask("GET", "/");
    EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
    EXPECT_EQ(page.body.rfind("<!DOCTYPE html>", 0), 0u);
    // Self-contained: nothing for the browser to load from elsewhere. A
    // url(#id) names a part of the page itself, a link's data: URL (the
    // icon) is inside it.
    for (const char* outside : {" src=", "@import"}) {
        EXPECT_EQ(page.body.find(outside), std::string::npos) << outside;
    }
    for (std::size_t at = page.body.find("<link"); at != std::string::npos;
         at = page.body.find("<link", at + 1)) {
        // The tag runs up to the next '>', so the check looks at the link's attributes only.
        const std::string tag = page.body.substr(at, page.body.find('>', at) - at);
        EXPECT_NE(tag.find(" href=\"data:"), std::string::npos) << tag;
    }
    for (std::size_t at = page.body.find("url("); at != std::string::npos;
         at = page.body.find("url(", at + 1)) {
        EXPECT_EQ(page.body.compare(at, 5, "url(#"), 0) << page.body.substr(at, 40);
    }
}

// RouteOf matches a path to a route: a {id} part stands for exactly one non-empty segment, and it
// is not decoded, so %41 stays as it is. Empty segments, extra segments, trailing slashes and
// paths without a leading slash match no route.
TEST(Routes, AParameterStandsForOneSegmentThatIsNotEmpty) {
    const struct {
        const char* path;
        const char* served;  // null: none
        const char* id;
    } cases[] = {
        {"/", "/", ""},
        {"/api/shots", "/api/shots", ""},
        {"/api/shots.csv", "/api/shots.csv", ""},
        {"/api/shots/12/trajectory", "/api/shots/{id}/trajectory", "12"},
        {"/api/shots/x/trajectory", "/api/shots/{id}/trajectory", "x"},  // the read says 404
        {"/api/rejections/7", "/api/rejections/{id}", "7"},
        {"/api/rejections/%41", "/api/rejections/{id}", "%41"},
        {"/api/shots//trajectory", nullptr, ""},
        {"/api/shots/1/2/trajectory", nullptr, ""},
        {"/api/rejections/", nullptr, ""},
        {"/api/shots/", nullptr, ""},
        {"/api/shots/1", nullptr, ""},
        {"//", nullptr, ""},
        {"", nullptr, ""},
        {"api/shots", nullptr, ""},
        {"/healthz/", nullptr, ""},
        {"/metricsx", nullptr, ""},
    };
    for (const auto& c : cases) {
        const std::optional<RoutedPath> routed = RouteOf(c.path);
        // "(none)" stands in for a missing route on both sides, so a null served can be compared
        // as a string.
        EXPECT_EQ(routed ? routed->route->path : "(none)",
                  c.served != nullptr ? c.served : "(none)")
            << c.path;
        EXPECT_EQ(routed ? routed->id : "", c.id) << c.path;
    }
}

// The compiled-in description names exactly the paths the router serves,
// each with the methods its route allows (HEAD with GET), and is served as
// it is.
TEST_F(ServiceAppTest, TheDescriptionNamesEveryRouteWithItsMethodsAndNoOther) {
    // Builds, for each path in the OpenAPI document, the methods it names in a fixed order (GET,
    // HEAD, POST, PUT, DELETE, PATCH), and compares them with each route's allow text.
    const json document = json::parse(OpenApiJson());
    std::map<std::string, std::string> described;  // path: its methods as Allow lists them
    for (const auto& [path, item] : document.at("paths").items()) {
        std::string& methods = described[path];
        // A "get" operation counts as GET plus HEAD, so a path with get and post becomes "GET,
        // HEAD, POST".
        for (const auto& [operation, allow] : {std::pair{"get", "GET, HEAD"},
                                               {"post", "POST"},
                                               {"put", "PUT"},
                                               {"delete", "DELETE"},
                                               {"patch", "PATCH"}}) {
            if (item.contains(operation)) {
                methods += (methods.empty() ? "" : ", ") + std::string(allow);
            }
        }
    }
    std::map<std::string, std::string> served;
    for (const Route& route : kRoutes) {
        served[std::string(route.path)] = std::string(route.allow);
    }
    // The maps are equal only if every route is described, no extra path is described, and each
    // route's methods match in the same order.
    EXPECT_EQ(described, served);

    const HttpAnswer answer = Ask("GET", "/api/openapi.json");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.content_type, "application/json; charset=utf-8");
    // The description is served byte for byte, with Cache-Control: no-cache.
    EXPECT_EQ(answer.body, OpenApiJson());
    EXPECT_NE(std::find(answer.fields.begin(), answer.fields.end(),
                        std::pair<std::string, std::string>{"Cache-Control", "no-cache"}),
              answer.fields.end());
}

// Each route checks its own parameters: range, form, repeats, unknown names and bad
// percent-encoding. Each fault is a 400 whose plain-text body starts with the reason.
TEST_F(ServiceAppTest, EveryMalformedQueryIs400WithTheReasonAndReadsNothing) {
    const struct {
        const char* target;
        const char* reason;
    } cases[] = {
        {"/api/shots?limit=0", "limit: \"0\" is not a whole number from 1 to 1000\n"},
        {"/api/shots?limit=1001", "limit: \"1001\" is not"},
        {"/api/shots?limit=ten", "limit: \"ten\" is not"},
        {"/api/shots?kind=drive", "kind: \"drive\" is neither shot nor putt\n"},
        {"/api/shots?since=noon", "since: \"noon\" is neither"},
        {"/api/shots?until=2026-12-13T25:00:00Z", "until: \"2026-12-13T25:00:00Z\""},
        {"/api/shots?before=-3", "before: \"-3\" is not a shot id\n"},
        {"/api/shots?repeats=true", "repeats: \"true\" is neither 0 nor 1\n"},
        {"/api/shots?bay=1&bay=2", "bay: given more than once\n"},
        {"/api/shots?bay=%zz", "bad percent-encoding in \"bay=%zz\"\n"},
        {"/api/shots?colour=red", "unknown parameter \"colour\"\n"},
        {"/api/shots.csv?kind=club", "kind: \"club\" is neither"},
        {"/api/shots.csv?limit=0", "limit: \"0\""},
        {"/api/shots.csv?since=%", "bad percent-encoding"},
        {"/api/bays?limit=1", "unknown parameter \"limit\"\n"},
        {"/api/bays?since=noon", "since: \"noon\" is neither"},
        {"/api/sessions", "bay: a bay label is required\n"},
        {"/api/sessions?bay=Bay%207&limit=0", "limit: \"0\" is not"},
        {"/api/sessions?bay=Bay%207&since=1", "unknown parameter \"since\"\n"},
        {"/api/sessions?bay=Bay%207&until=today", "until: \"today\" is neither"},
        {"/api/rejections?limit=5000", "limit: \"5000\" is not"},
        {"/api/rejections?before=1", "unknown parameter \"before\"\n"},
        {"/api/rejections?limit=1&limit=1", "limit: given more than once\n"},
        {"/api/shots/1/trajectory?limit=1", "unknown parameter \"limit\"\n"},
        {"/api/shots/1/trajectory?%", "bad percent-encoding"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const HttpAnswer answer = Ask("GET", c.target);
        EXPECT_EQ(answer.status, 400);
        // Many reasons are only prefixes, so a starts-with test is enough.
        EXPECT_EQ(answer.body.rfind(c.reason, 0), 0u) << answer.body;
        EXPECT_EQ(answer.content_type, "text/plain; charset=utf-8");
    }
    // Every query is checked before any read, so none of these bad requests reached the store.
    EXPECT_EQ(store_.reads(), 0);
}

// Posts five shots one minute apart: ids 1 to 3 from the unmapped LM2-000123 and 4 to 5 from
// LM2-000777 (Bay 7). Even i posts kBallOnly (a shot) and odd i posts kPutt, so ids 2 and 4 are
// putts.
TEST_F(ServiceAppTest, FiltersAndPagesNewestFirst) {
    // Shots 1-3 from LM2-000123 (unmapped), 4-5 from Bay 7, one a minute.
    for (int i = 0; i < 5; ++i) {
        const std::string serial = i < 3 ? "LM2-000123" : "LM2-000777";
        const std::string body =
            Replaced(Replaced(i % 2 == 0 ? shot_messages::kBallOnly : shot_messages::kPutt,
                              "LM2-000123", serial),
                     "\"SessionGuid\":\"\"", "\"SessionGuid\":\"s" + std::to_string(i) + "\"");
        ASSERT_EQ(Post(body).status, 200);
        now_ms_ += 60000;
    }
    const auto ids = [this](const std::string& target) {
        std::vector<int> list;
        const json page = Get(target);
        for (const json& shot : page.at("shots")) {
            list.push_back(shot.at("id").get<int>());
        }
        return list;
    };
    EXPECT_EQ(ids("/api/shots"), (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(ids("/api/shots?bay=Bay%207"), (std::vector<int>{5, 4}));
    // An unmapped device is found under its serial, used as its bay label.
    EXPECT_EQ(ids("/api/shots?bay=LM2-000123"), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(ids("/api/shots?device=LM2-000777&kind=shot"), (std::vector<int>{5}));
    EXPECT_EQ(ids("/api/shots?kind=putt"), (std::vector<int>{4, 2}));
    // since is inclusive: shot 2 sits exactly one minute after kStart. until takes epoch
    // milliseconds and here lets shot 4 in but keeps shot 5 out.
    EXPECT_EQ(ids("/api/shots?since=2026-12-13T05:36:02.123Z&until=1797140342123"),
              (std::vector<int>{4, 3, 2}));
    // %2B decodes to '+', and 06:36 at +01:00 is the same instant as 05:36 UTC, so the result
    // starts at shot 2.
    EXPECT_EQ(ids("/api/shots?since=2026-12-13T06:36:02.123%2B01:00"),
              (std::vector<int>{5, 4, 3, 2}));
    const json first = Get("/api/shots?limit=2");
    // "next" is the id to pass as before; before is exclusive, so before=4 gives shots 3 and 2.
    EXPECT_EQ(first.at("next"), 4);
    EXPECT_EQ(ids("/api/shots?limit=2&before=4"), (std::vector<int>{3, 2}));
    // limit=2 and before=2 leave only shot 1, so there is no further page and next is null.
    EXPECT_EQ(Get("/api/shots?limit=2&before=2").at("next"), nullptr);
}

TEST_F(ServiceAppTest, FrontRefusalsAreKeptWithTheTokenRedacted) {
    // A refusal from the front end, here a 413 whose body was cut short, is kept like the others,
    // and the token is hidden even in that broken JSON.
    app_->Refused({"10.1.2.3", 413, "the body is over 64 KiB",
                   "{\"SDKValidationToken\":\"tok-secret\",\"Sess"});
    const json rejections = Get("/api/rejections");
    ASSERT_EQ(rejections.at("rejections").size(), 1u);
    const json& kept = rejections.at("rejections")[0];
    EXPECT_EQ(kept.at("status"), 413);
    EXPECT_EQ(kept.at("from"), "10.1.2.3");
    EXPECT_EQ(kept.at("reasons"), json::array({"the body is over 64 KiB"}));
    EXPECT_EQ(rejections.dump().find("tok-secret"), std::string::npos) << rejections.dump();
}

// Two identical posts store one shot and count one repeat, yet both are committed. The counters
// are raised by hand so the codes and connection count are known.
TEST_F(ServiceAppTest, MetricsAreInThePrometheusTextFormat) {
    Post(shot_messages::kFullShot);
    Post(shot_messages::kFullShot);
    counters_.CountAnswer(200);
    counters_.CountAnswer(200);
    counters_.CountAnswer(404);
    counters_.open_connections = 3;
    const HttpAnswer answer = Ask("GET", "/metrics");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.content_type, "text/plain; version=0.0.4; charset=utf-8");
    const std::string& text = answer.body;
    for (const char* line : {
             "\nshot_service_http_responses_total{code=\"200\"} 2\n",
             "\nshot_service_http_responses_total{code=\"404\"} 1\n",
             "\nshot_service_open_connections 3\n",
             "\nshot_service_shots_stored_total 1\n",
             "\nshot_service_repeats_total 1\n",
             "\nshot_service_commits_total 2\n",
             "\nshot_service_batched_shots_total 2\n",
             "\n# TYPE shot_service_commit_seconds histogram\n",
             "\nshot_service_commit_seconds_bucket{le=\"0.001\"} 2\n",
             "\nshot_service_commit_seconds_bucket{le=\"0.005\"} 2\n",
             "\nshot_service_commit_seconds_bucket{le=\"+Inf\"} 2\n",
             "\nshot_service_commit_seconds_count 2\n",
             "\nshot_service_commit_seconds_sum 0\n",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    }
    // A code that was never counted gets no line.
    EXPECT_EQ(text.find("code=\"500\""), std::string::npos);
    // Every line a comment or "name{labels} value".
    std::size_t at = 0;
    // Walks through the text line by line. Any line that is not a comment must start with the
    // prefix and hold exactly one space, between the series and its value.
    for (std::size_t end = 0; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        if (line.rfind("# ", 0) != 0) {
            EXPECT_EQ(line.rfind("shot_service_", 0), 0u) << line;
            EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 1) << line;
        }
    }
    // at stops past the last line feed, so it equals the size only if the text ends with one.
    EXPECT_EQ(at, text.size()) << "the text ends in a line feed";
}

// NaturallyBefore compares runs of digits by their number, so 2 comes before 10 and 10 before
// 000123. When numbers tie, leading zeros still decide, and other bytes are compared by byte
// value, so 'B' (0x42) comes before 'a' (0x61).
TEST(BayOrder, DigitRunsCompareAsNumbers) {
    const struct {
        const char* a;
        const char* b;
    } before[] = {
        {"Bay 2", "Bay 10"},
        {"Bay 9", "Bay 10a"},
        {"Bay 10a", "Bay 10b"},
        {"Bay", "Bay 1"},
        {"LM2-10", "LM2-000123"},
        {"Bay 02", "Bay 2"},  // equal but for zeros: still an order
        {"B", "a"},           // bytes, not letters without case
    };
    for (const auto& c : before) {
        EXPECT_TRUE(hlx_service::NaturallyBefore(c.a, c.b)) << c.a << " < " << c.b;
        EXPECT_FALSE(hlx_service::NaturallyBefore(c.b, c.a)) << c.b << " < " << c.a;
    }
    // Equal strings are not before each other, so the order is strict.
    EXPECT_FALSE(hlx_service::NaturallyBefore("Bay 7", "Bay 7"));
}

// /api/bays lists the bays file's labels in the file's order, then the labels of unmapped devices
// in natural order: LM2-2, LM2-10, LM2-000123.
TEST_F(ServiceAppTest, BaysListTheFileInItsOrderThenTheOthersNaturally) {
    bays_.Replace(
        BayMap{{"LM2-000777", "Bay 7"}, {"LM2-000901", "Bay 10"}, {"LM2-000902", "Bay 2"}},
        {"Bay 10", "Bay 7", "Bay 2"});
    for (const char* serial : {"LM2-10", "LM2-000777", "LM2-2", "LM2-000123"}) {
        EXPECT_EQ(Post(Replaced(shot_messages::kFullShot, "LM2-000123", serial)).status, 200);
    }
    const json bays = Get("/api/bays").at("bays");
    std::vector<std::string> names;
    for (const json& bay : bays) {
        names.push_back(bay.at("bay"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Bay 10", "Bay 7", "Bay 2", "LM2-2", "LM2-10",
                                               "LM2-000123"}));
    // A bay that never had a shot is there, silent, shaped like the others.
    ASSERT_EQ(bays.size(), 6u);
    // Bay 10 at [0] and Bay 2 at [2] have no shots. They show zero counts, null times, and the
    // same measure keys as Bay 7, with a count of 0.
    for (const std::size_t silent : {0, 2}) {
        EXPECT_EQ(bays[silent].at("mapped"), true);
        EXPECT_EQ(bays[silent].at("shots"), 0);
        EXPECT_EQ(bays[silent].at("putts"), 0);
        EXPECT_EQ(bays[silent].at("first"), nullptr);
        EXPECT_EQ(bays[silent].at("latest"), nullptr);
        EXPECT_EQ(bays[silent].at("shotMeasures").size(), bays[1].at("shotMeasures").size());
        EXPECT_EQ(bays[silent].at("shotMeasures").at("BallSpeed_MS").at("count"), 0);
    }
    EXPECT_EQ(bays[1].at("shots"), 1);
    // Asked for alone, a silent bay of the file answers; a label nobody has does not.
    const json alone = Get("/api/bays?bay=Bay%2010").at("bays");
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].at("shots"), 0);
    // A label that is neither in the file nor has any shots yields an empty list and no error.
    EXPECT_EQ(Get("/api/bays?bay=Bay%2011").at("bays").size(), 0u);
    // Read again, the file's new order holds at once.
    bays_.Replace(BayMap{{"LM2-000777", "Bay 7"}}, {"Bay 7"});
    EXPECT_EQ(Get("/api/bays").at("bays")[0].at("bay"), "Bay 7");
    EXPECT_EQ(Get("/api/bays").at("bays").size(), 4u);
}

// Bay 7 gets a shot and LM2-000123 a putt. Forty minutes later Bay 7 shoots again, which starts a
// second session, and the bay and session reads are checked against that.
TEST_F(ServiceAppTest, BaysAndSessionsAreServed) {
    Post(Replaced(shot_messages::kFullShot, "LM2-000123", "LM2-000777"));
    Post(shot_messages::kPutt);
    const json bays = Get("/api/bays").at("bays");
    ASSERT_EQ(bays.size(), 2u);
    EXPECT_EQ(bays[0].at("bay"), "Bay 7");
    EXPECT_EQ(bays[0].at("mapped"), true);
    EXPECT_EQ(bays[0].at("shots"), 1);
    EXPECT_EQ(bays[1].at("bay"), "LM2-000123");
    EXPECT_EQ(bays[1].at("putts"), 1);
    EXPECT_EQ(bays[1].at("first"), "2026-12-13T05:35:02.123Z");

    // 40 minutes on, Bay 7 starts a second session; figures from then on.
    now_ms_ += 40 * 60000;
    Post(Replaced(Replaced(shot_messages::kFullShot, "LM2-000123", "LM2-000777"), "67.056000",
                  "70.000000"));
    // since restricts the figures, not the list: LM2-000123 still appears with zero shots and its
    // older latest time, while Bay 7's mean is the new shot's 70.
    const json later = Get("/api/bays?since=" + std::to_string(now_ms_)).at("bays");
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].at("shots"), 1);
    EXPECT_EQ(later[0].at("first"), "2026-12-13T06:15:02.123Z");
    EXPECT_EQ(later[0].at("shotMeasures").at("BallSpeed_MS").at("mean"), 70.0);
    EXPECT_EQ(later[1].at("shots"), 0);
    EXPECT_EQ(later[1].at("first"), nullptr);
    EXPECT_EQ(later[1].at("latest"), "2026-12-13T05:35:02.123Z");

    const json sessions = Get("/api/sessions?bay=Bay%207");
    ASSERT_EQ(sessions.at("sessions").size(), 2u);
    EXPECT_EQ(sessions.at("sessions")[0].at("first"), "2026-12-13T06:15:02.123Z");
    EXPECT_EQ(sessions.at("sessions")[1].at("last"), "2026-12-13T05:35:02.123Z");
    EXPECT_EQ(sessions.at("next"), nullptr);
    // With limit=1, next is the first time of the shown session; passed as until, it gives the
    // older session.
    const json first_page = Get("/api/sessions?bay=Bay%207&limit=1");
    ASSERT_EQ(first_page.at("sessions").size(), 1u);
    EXPECT_EQ(first_page.at("next"), "2026-12-13T06:15:02.123Z");
    const json second_page =
        Get("/api/sessions?bay=Bay%207&limit=1&until=2026-12-13T06:15:02.123Z");
    ASSERT_EQ(second_page.at("sessions").size(), 1u);
    EXPECT_EQ(second_page.at("sessions")[0].at("shots"), 1);
    EXPECT_EQ(second_page.at("next"), nullptr);
}

// The JSON flight a shot of this launch has under `conditions`: null for
// none, or a launch the model cannot fly.
json ExpectedFlight(const std::optional<Launch>& launch, const FlightConditions& conditions) {
    // Mirrors the service's flight JSON from ComputeFlight under the same conditions; the result
    // is null when there is no launch or the model returns none.
    const auto flight = launch ? ComputeFlight(*launch, conditions) : std::nullopt;
    if (!flight) {
        return nullptr;
    }
    return {{"carryM", flight->carry_m},
            {"totalM", flight->total_m},
            {"apexM", flight->apex_m},
            {"offlineM", flight->offline_m},
            {"totalOfflineM", flight->total_offline_m},
            {"flightTimeS", flight->flight_time_s},
            {"landingAngleDeg", flight->landing_angle_deg}};
}

// An elevation of 12.5 degrees gives kFullShot a launch that flies.
const std::string kFlyingShot = Replaced(
    shot_messages::kFullShot, "\"Elevation_DEG\":\"-0.000000\"", "\"Elevation_DEG\":\"12.500000\"");

TEST_F(ServiceAppTest, EachAcceptedShotGetsItsFlightUnderTheRangesConditions) {
    // The conditions are set before Build so the rebuilt app uses them.
    conditions_.altitude_m = 1500;
    conditions_.temperature_c = 8;
    conditions_.ground = Ground::kSoft;
    Build();
    const struct {
        const char* name;
        std::string body;
        // Each case gives the Launch the body should yield, in the order ball speed, elevation,
        // azimuth, back spin, side spin; a missing azimuth or side spin counts as 0.
        std::optional<Launch> launch;  // none: flight null
    } cases[] = {
        {"a full shot", kFlyingShot, Launch{67.056, 12.5, 0, 3000, -250.5}},
        {"no azimuth or side spin: 0",
         Replaced(Replaced(Replaced(kFlyingShot, "\"Azimuth_DEG\":\"0.000000\",\n", ""),
                           "\"SideSpin_RPM\":\"-250.500000\",\n", ""),
                  "67.056000", "60.500000"),
         Launch{60.5, 12.5, 0, 3000, 0}},
        {"to the left",
         Replaced(
             Replaced(kFlyingShot, "\"Azimuth_DEG\":\"0.000000\"", "\"Azimuth_DEG\":\"-3.000000\""),
             "67.056000", "50.000000"),
         Launch{50, 12.5, -3, 3000, -250.5}},
        {"no back spin", shot_messages::kBallOnly, std::nullopt},
        {"no ball speed", Replaced(kFlyingShot, "\"BallSpeed_MS\":\"67.056000\",\n", ""),
         std::nullopt},
        {"no elevation", Replaced(kFlyingShot, "\"Elevation_DEG\":\"12.500000\",\n", ""),
         std::nullopt},
        {"a putt", shot_messages::kPutt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Post(c.body).status, 200);
        now_ms_ += 1000;
        // limit=1 returns the newest shot, which is the one just posted.
        const json shot = Get("/api/shots?limit=1").at("shots")[0];
        const json expected = ExpectedFlight(c.launch, conditions_);
        EXPECT_EQ(shot.at("flight"), expected);
        if (c.launch) {
            // Guards against a null-equals-null pass for the cases that should fly.
            EXPECT_TRUE(expected.is_object()) << "the model flies every launch of this table";
        }
        // Each record keeps the conditions as text; rh=50 appears even though the test never set
        // the humidity.
        EXPECT_EQ(store_.records().back().flight_conditions, "alt=1500;t=8;rh=50;ground=soft");
    }
}

// Posts four shots: ids 1 and 4 fly, and shot 4, a repeat, still gets a trajectory. Ids 2 and 3
// have no flight, so their trajectory is 404, as are unknown, badly formed and too-large ids.
TEST_F(ServiceAppTest, TheTrajectoryIsDrawnFromTheStoredLaunchOr404) {
    conditions_.altitude_m = 800;
    Build();
    ASSERT_EQ(Post(kFlyingShot).status, 200);               // 1
    ASSERT_EQ(Post(shot_messages::kBallOnly).status, 200);  // 2: no flight
    ASSERT_EQ(Post(shot_messages::kPutt).status, 200);      // 3: no flight
    now_ms_ += 60000;
    ASSERT_EQ(Post(kFlyingShot).status, 200);  // 4: a repeat, drawn all the same

    const auto flight = ComputeFlight({67.056, 12.5, 0, 3000, -250.5}, conditions_);
    ASSERT_TRUE(flight);
    ASSERT_GE(flight->points.size(), 2u);
    for (const int id : {1, 4}) {
        const json trajectory = Get("/api/shots/" + std::to_string(id) + "/trajectory");
        EXPECT_EQ(trajectory.at("id"), id);
        EXPECT_EQ(trajectory.at("flight"),
                  ExpectedFlight(Launch{67.056, 12.5, 0, 3000, -250.5}, conditions_));
        const json& points = trajectory.at("points");
        // The points must match ComputeFlight's points one for one, field by field.
        ASSERT_EQ(points.size(), flight->points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            const TrajectoryPoint& p = flight->points[i];
            EXPECT_EQ(points[i], json({{"timeS", p.time_s},
                                       {"distanceM", p.distance_m},
                                       {"heightM", p.height_m},
                                       {"offlineM", p.offline_m}}))
                << i;
        }
    }
    EXPECT_EQ(Ask("HEAD", "/api/shots/1/trajectory").status, 200);
    for (const char* id : {"2", "3", "5", "0", "-1", "+1", "1x", "x", "", "1.0",
                           "9223372036854775807", "99999999999999999999"}) {
        SCOPED_TRACE(id);
        const HttpAnswer answer = Ask("GET", "/api/shots/" + std::string(id) + "/trajectory");
        EXPECT_EQ(answer.status, 404);
    }
}

// Three flying Bay 7 shots at different ball speeds plus one ball-only shot without a flight. The
// bay's carry, total and offline are the mean and the population deviation (dividing by 3) over
// the three flights only.
TEST_F(ServiceAppTest, ABaysCarryTotalAndOfflineAreTheMeanAndSpreadOfItsShots) {
    const std::string bay7 = Replaced(kFlyingShot, "LM2-000123", "LM2-000777");
    for (const char* speed : {"55.000000", "62.500000", "70.250000"}) {
        ASSERT_EQ(Post(Replaced(bay7, "67.056000", speed)).status, 200);
        now_ms_ += 1000;
    }
    ASSERT_EQ(Post(Replaced(shot_messages::kBallOnly, "LM2-000123", "LM2-000777")).status, 200);
    const json shots = Get("/api/shots").at("shots");
    const json measures = Get("/api/bays").at("bays")[0].at("shotMeasures");
    for (const char* key : {"carryM", "totalM", "offlineM"}) {
        SCOPED_TRACE(key);
        std::vector<double> values;
        for (const json& shot : shots) {
            if (!shot.at("flight").is_null()) {
                values.push_back(shot.at("flight").at(key));
            }
        }
        ASSERT_EQ(values.size(), 3u);
        const double mean = (values[0] + values[1] + values[2]) / 3;
        double square = 0;
        for (const double value : values) {
            square += (value - mean) * (value - mean);
        }
        EXPECT_EQ(measures.at(key).at("count"), 3);
        // The tolerance scales with the mean, to allow for a different order of summing.
        EXPECT_NEAR(measures.at(key).at("mean").get<double>(), mean, 1e-9 * std::abs(mean) + 1e-12);
        EXPECT_NEAR(measures.at(key).at("stddev").get<double>(), std::sqrt(square / 3), 1e-9);
    }
    // Three different speeds must give carries spread by more than a metre, so the deviation is
    // not trivially 0.
    EXPECT_GT(measures.at("carryM").at("stddev").get<double>(), 1.0);  // speeds differ
}

}  // namespace
