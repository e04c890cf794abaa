// The messages kept for the receiver's page: order, limits, redaction and
// JSON that a browser can always read.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "message_store.h"
#include "service/shot_messages.h"
#include "shot_rules.h"

namespace {

using hlx_tools::MessageStore;
using Json = nlohmann::ordered_json;
using shot_messages::Replaced;

// 2024-05-01T12:34:56.789Z
const auto kTime = std::chrono::system_clock::time_point(std::chrono::milliseconds(1714566896789));

void Add(MessageStore& store, const std::string& body, int answer = 200) {
    store.Add(kTime, body, hlx_tools::ReadShotMessage(body), answer);
}

std::vector<std::uint64_t> Ids(const Json& reply) {
    std::vector<std::uint64_t> ids;
    for (const Json& message : reply.at("messages")) {
        ids.push_back(message.at("id").get<std::uint64_t>());
    }
    return ids;
}

TEST(MessageStore, ServesNewestFirstAndLetsTheOldestGo) {
    MessageStore store(3, 1024);
    EXPECT_EQ(Json::parse(store.ToJson()),
              Json::parse(R"({"newest":0,"kept":3,"body_cap":1024,"messages":[]})"));
    for (int i = 0; i < 5; ++i) {
        Add(store, shot_messages::kBallOnly);
    }
    const Json all = Json::parse(store.ToJson());
    EXPECT_EQ(all.at("newest"), 5);
    EXPECT_EQ(Ids(all), (std::vector<std::uint64_t>{5, 4, 3}));
    EXPECT_EQ(Ids(Json::parse(store.ToJson(3))), (std::vector<std::uint64_t>{5, 4}));
    EXPECT_EQ(Ids(Json::parse(store.ToJson(5))), std::vector<std::uint64_t>{});
    EXPECT_EQ(Ids(Json::parse(store.ToJson(1))), (std::vector<std::uint64_t>{5, 4, 3}));
}

TEST(MessageStore, KeepsTheLast500ByDefault) {
    MessageStore store;
    for (int i = 0; i < 501; ++i) {
        Add(store, shot_messages::kBallOnly);
    }
    const std::vector<std::uint64_t> ids = Ids(Json::parse(store.ToJson()));
    ASSERT_EQ(ids.size(), 500u);
    EXPECT_EQ(ids.front(), 501u);
    EXPECT_EQ(ids.back(), 2u);
}

TEST(MessageStore, KeepsAValidMessageWithItsTokenRedacted) {
    MessageStore store;
    Add(store, shot_messages::kFullShot, 201);
    const std::string text = store.ToJson();
    EXPECT_EQ(text.find("tok-7"), std::string::npos) << text;
    const Json entry = Json::parse(text).at("messages").at(0);
    EXPECT_EQ(entry.at("received"), "2024-05-01T12:34:56.789Z");
    EXPECT_EQ(entry.at("valid"), true);
    EXPECT_EQ(entry.at("answer"), 201);
    EXPECT_EQ(entry.at("reasons"), Json::array());
    EXPECT_EQ(entry.at("body"), Replaced(shot_messages::kFullShot, "tok-7", "(redacted)"));
    EXPECT_EQ(entry.at("body_bytes"), shot_messages::kFullShot.size());
    EXPECT_EQ(entry.at("body_cut"), false);
    // Every member in its order, as [key, value]; the token hidden.
    const Json& members = entry.at("members");
    ASSERT_EQ(members.size(), 28u);
    EXPECT_EQ(members.at(0), Json::array({"SDKValidationToken", "(redacted)"}));
    EXPECT_EQ(members.at(10), Json::array({"BallSpeed_MS", "67.056000"}));
    EXPECT_EQ(members.at(27), Json::array({"ShotType", "Shot"}));
}

TEST(MessageStore, KeepsARejectedMessageWithItsReasons) {
    MessageStore store;
    const std::string repeated =
        Replaced(shot_messages::kBallOnly, "\"BayID\":\"10\"", "\"BayID\":\"10\",\n\"BayID\":[1]");
    Add(store, repeated, 400);
    Add(store, "not json", 0);
    const Json messages = Json::parse(store.ToJson()).at("messages");

    const Json& broken = messages.at(0);
    EXPECT_EQ(broken.at("valid"), false);
    EXPECT_EQ(broken.at("answer"), 0);
    EXPECT_EQ(broken.at("members"), Json::array());
    ASSERT_EQ(broken.at("reasons").size(), 1u);
    EXPECT_EQ(broken.at("reasons").at(0).get<std::string>().rfind("not JSON: ", 0), 0u);
    EXPECT_EQ(broken.at("body"), "not json");

    const Json& invalid = messages.at(1);
    EXPECT_EQ(invalid.at("answer"), 400);
    EXPECT_EQ(invalid.at("reasons"), Json::array({"member \"BayID\" appears more than once"}));
    // Both members stay: the page shows what was sent. A value that is no
    // string is null.
    EXPECT_EQ(invalid.at("members").at(4), Json::array({"BayID", "10"}));
    EXPECT_EQ(invalid.at("members").at(5), Json::array({"BayID", nullptr}));
}

TEST(MessageStore, CutsLongBodiesAtACharacterBoundary) {
    struct Case {
        std::string body;
        std::string kept;
    };
    // Cap 8; "\xc3\xa9" is one character of two bytes.
    const Case cases[] = {
        {"{\"a\":1}", "{\"a\":1}"},
        {"{\"a\":\"bcdef\"}", "{\"a\":\"bc"},
        {"{\"a\":\"b\xc3\xa9zzzz\"}", "{\"a\":\"b"},
        {"{\"a\":\"\xc3\xa9zzzz\"}", "{\"a\":\"\xc3\xa9"},
    };
    for (const Case& c : cases) {
        MessageStore store(10, 8);
        Add(store, c.body, 400);
        const Json entry = Json::parse(store.ToJson()).at("messages").at(0);
        EXPECT_EQ(entry.at("body"), c.kept);
        EXPECT_EQ(entry.at("body_bytes"), c.body.size());
        EXPECT_EQ(entry.at("body_cut"), c.kept.size() < c.body.size());
    }
}

// Device texts come in the host's code page; a body with such bytes is not
// valid JSON, and the parse error quotes them, escaped. The store still
// writes valid UTF-8, with U+FFFD in their place in the body.
TEST(MessageStore, ServesBytesThatAreNotUtf8AsReplacementCharacters) {
    MessageStore store;
    const std::string body = Replaced(shot_messages::kBallOnly, "LM2-000123", "LM2-\xe9\xff");
    Add(store, body, 400);
    const std::string text = store.ToJson();
    const Json entry = Json::parse(text).at("messages").at(0);  // throws on bad UTF-8
    EXPECT_EQ(entry.at("body"),
              Replaced(shot_messages::kBallOnly, "LM2-000123", "LM2-\xef\xbf\xbd\xef\xbf\xbd"));
    const std::string reason = entry.at("reasons").at(0);
    EXPECT_NE(reason.find("ill-formed UTF-8 byte; last read: '\"LM2-\\xe9\\xff'"),
              std::string::npos)
        << reason;
}

}  // namespace
