// The shot receiver program, run on a loopback address of each test's own and
// spoken to over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "piped_process.h"
#include "receiver_fixture.h"
#include "service/shot_messages.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kPath[] = "/api/shot/sdkshot";
constexpr char kJson[] = "application/json";

// kBallOnly with its ShotType turned from "Shot" into "Drive", a kind the receiver refuses with
// 400.
const std::string kBadKind =
    shot_messages::Replaced(shot_messages::kBallOnly, "\"Shot\"}", "\"Drive\"}");

// One receiver: a valid shot gets 200, the bad kind 400 with its reason as the body, GET on the
// shot path 405 and another path 404; SIGTERM then ends it with exit code 0.
TEST_F(ShotReceiverTest, AnswersChecksRecordsAndStopsOnSigterm) {
    auto receiver = Start("127.0.0.61");
    ASSERT_TRUE(receiver);
    httplib::Client client = ClientFor("127.0.0.61");

    const auto accepted = client.Post(kPath, shot_messages::kFullShot, kJson);
    ASSERT_TRUE(accepted) << httplib::to_string(accepted.error());
    EXPECT_EQ(accepted->status, 200);

    const auto rejected = client.Post(kPath, kBadKind, kJson);
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->status, 400);
    EXPECT_EQ(rejected->body, "\"ShotType\" is \"Drive\", neither \"Shot\" nor \"Putt\"\n");

    const auto get = client.Get(kPath);
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 405);
    const auto elsewhere = client.Post("/api/shot/other", shot_messages::kFullShot, kJson);
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 404);

    // The output is read only after Stop, so it holds everything printed up to the stop line.
    EXPECT_EQ(receiver->Stop(SIGTERM, 10s), 0) << receiver->output();
    const std::string& out = receiver->output();
    EXPECT_NE(out.find("\nShot from LM2-000123: ball 67.06 m/s (150.0 mph)"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\nrejected: \"ShotType\" is \"Drive\", neither \"Shot\" nor \"Putt\"\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\nshot-receiver stopped\n"), std::string::npos) << out;

    // Only the accepted shot is recorded, one line equal as JSON to kFullShot; ordered_json
    // compares member order as well.
    const std::vector<std::string> lines = RecordLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(nlohmann::ordered_json::parse(lines[0]),
              nlohmann::ordered_json::parse(shot_messages::kFullShot));
}

// Each fault option changes only how a valid message is answered; the putt is still recorded and
// listed on the page.
TEST_F(ShotReceiverTest, FaultModesAnswerValidMessagesAsTold) {
    struct Case {
        const char* address;
        std::vector<std::string> args;
        int status;  // 0: no answer at all
        std::chrono::milliseconds at_least;
        int stop_signal;
    };
    const Case cases[] = {
        {"127.0.0.62", {"--status", "201"}, 201, 0ms, SIGTERM},
        {"127.0.0.62", {"--status", "503"}, 503, 0ms, SIGINT},
        {"127.0.0.63", {"--drop"}, 0, 0ms, SIGINT},
        {"127.0.0.64", {"--delay-ms", "400"}, 200, 400ms, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Removing the record, not the folder, makes RecordLines count this receiver's lines
        // alone.
        fs::remove(record_);
        auto receiver = Start(c.address, c.args);
        ASSERT_TRUE(receiver);
        httplib::Client client = ClientFor(c.address);

        const auto started = std::chrono::steady_clock::now();
        const auto answer = client.Post(kPath, shot_messages::kPutt, kJson);
        const auto took = std::chrono::steady_clock::now() - started;
        if (c.status == 0) {
            // The text after << is built only when the expectation fails, that is when an answer
            // did come, so answer-> is then usable.
            EXPECT_FALSE(answer) << "answered " << answer->status;
        } else {
            ASSERT_TRUE(answer) << httplib::to_string(answer.error());
            EXPECT_EQ(answer->status, c.status);
        }
        // With --delay-ms 400 the answer cannot come before 400 ms have passed; the other cases
        // only need a duration of zero or more.
        EXPECT_GE(took, c.at_least);
        // The page shows the answer given, 0 for none.
        EXPECT_EQ(AnswersOnPage(client), std::vector<int>{c.status});
        if (c.status != 0) {
            // The chosen status is for valid messages only.
            const auto rejected = client.Post(kPath, kBadKind, kJson);
            ASSERT_TRUE(rejected);
            EXPECT_EQ(rejected->status, 400);
        }

        EXPECT_EQ(receiver->Stop(c.stop_signal, 10s), 0) << receiver->output();
        // One line in every case, even with --drop: the putt is valid and so recorded, while the
        // refused kBadKind is not.
        EXPECT_EQ(RecordLines().size(), 1u);
    }
}

TEST_F(ShotReceiverTest, ServesItsPageAndTheMessagesItTook) {
    auto receiver = Start("127.0.0.110");
    ASSERT_TRUE(receiver);
    EXPECT_TRUE(receiver->WaitForLine("open http://127.0.0.110/ to watch the shots", 10s))
        << receiver->output();
    httplib::Client client = ClientFor("127.0.0.110");

    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->body.rfind("<!DOCTYPE html>", 0), 0u);
    // Self-contained: nothing for the browser to load from elsewhere.
    for (const char* outside : {"<link", " src=", "url(", "@import"}) {
        EXPECT_EQ(page->body.find(outside), std::string::npos) << outside;
    }

    // Device texts in a host's code page make the body invalid JSON.
    const std::string code_page =
        shot_messages::Replaced(shot_messages::kBallOnly, "LM2-000123", "LM2-\xe9");
    // Posted in this order they get ids 1 to 3; the list comes newest first, so messages[0] is the
    // code page body and messages[2] the full shot.
    for (const std::string& body : {shot_messages::kFullShot, kBadKind, code_page}) {
        ASSERT_TRUE(client.Post(kPath, body, kJson));
    }

    const auto all = client.Get("/api/messages");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->status, 200);
    EXPECT_EQ(all->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(all->body.find("tok-7"), std::string::npos) << all->body;
    const auto reply = nlohmann::json::parse(all->body);  // throws on bad UTF-8
    EXPECT_EQ(reply.at("newest"), 3);
    const auto& messages = reply.at("messages");
    ASSERT_EQ(messages.size(), 3u);

    EXPECT_EQ(messages[2].at("id"), 1);
    EXPECT_EQ(messages[2].at("valid"), true);
    EXPECT_EQ(messages[2].at("answer"), 200);
    // The first member of the full shot is its token, listed with the value replaced rather than
    // dropped.
    EXPECT_EQ(messages[2].at("members").at(0),
              nlohmann::json::array({"SDKValidationToken", "(redacted)"}));

    EXPECT_EQ(messages[1].at("valid"), false);
    EXPECT_EQ(messages[1].at("answer"), 400);
    EXPECT_EQ(messages[1].at("reasons"),
              nlohmann::json::array({"\"ShotType\" is \"Drive\", neither \"Shot\" nor \"Putt\""}));

    EXPECT_EQ(messages[0].at("valid"), false);
    const std::string body = messages[0].at("body");
    // The ill-formed byte comes back as the UTF-8 replacement character, which is why the whole
    // reply parses.
    EXPECT_NE(body.find("LM2-\xef\xbf\xbd\""), std::string::npos) << body;

    // after=2 leaves only messages with a higher id, here id 3.
    const auto newer = client.Get("/api/messages?after=2");
    ASSERT_TRUE(newer);
    const auto newer_reply = nlohmann::json::parse(newer->body);
    ASSERT_EQ(newer_reply.at("messages").size(), 1u);
    EXPECT_EQ(newer_reply.at("messages")[0].at("id"), 3);

    for (const char* bad :
         {"/api/messages?after=x", "/api/messages?after=-1", "/api/messages?after="}) {
        const auto refused = client.Get(bad);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400) << bad;
    }
    EXPECT_EQ(receiver->Stop(SIGTERM, 10s), 0) << receiver->output();
}

// Each bad command line ends the program with exit code 2 before it prints anything to the output
// captured here.
TEST_F(ShotReceiverTest, RefusesBadCommandLines) {
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "65536"}, {"--port", "80x"},      {"--port", "-1"},   {"--status", "199"},
        {"--status", "600"}, {"--delay-ms", "-5"},   {"--delay-ms", ""}, {"--address"},
        {"--bogus"},         {"--address", "", "x"}, {"extra-argument"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        PipedProcess receiver(HLX_SHOT_RECEIVER, args);
        EXPECT_EQ(receiver.WaitForExit(10s), 2);
        EXPECT_EQ(receiver.output(), "");
    }
}

TEST_F(ShotReceiverTest, FailsWhenItCannotListen) {
    auto first = Start("127.0.0.65");
    ASSERT_TRUE(first);
    PipedProcess second(HLX_SHOT_RECEIVER, {"--address", "127.0.0.65", "--port", "80"});
    EXPECT_EQ(second.WaitForExit(10s), 1);
    EXPECT_EQ(first->Stop(SIGTERM, 10s), 0);
}

}  // namespace
