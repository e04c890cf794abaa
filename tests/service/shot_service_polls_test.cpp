// The program polled as the page polls it: a read that has not changed is a
// 304 over the wire, until a shot or a refusal is stored or it restarts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "service/other_connection.h"
#include "service/raw_client.h"
#include "service/service_fixture.h"
#include "service/shot_messages.h"

namespace {

using namespace std::chrono_literals;

constexpr char kAddress[] = "127.0.0.200";

// One GET on a connection of its own, with these further header lines.
RawAnswer Poll(const std::string& target, const std::string& fields = {},
               const char* address = kAddress) {
    RawClient client(address, 80);
    EXPECT_TRUE(client.Send("GET " + target +
                            " HTTP/1.1\r\nHost: range\r\nAccept-Encoding: gzip\r\n"
                            "Connection: close\r\n" +
                            fields + "\r\n"));
    EXPECT_TRUE(client.ReadUntilClosed(10s));
    return ParseAnswer(client.received()).value_or(RawAnswer{});
}

TEST_F(ShotServiceTest, AnUnchangedReadIs304UntilAShotOrARefusalIsStoredOrItRestarts) {
    auto service = Start(kAddress);
    ASSERT_TRUE(service);
    BeastClient client = ClientFor(kAddress);
    ASSERT_EQ(client.PostJson("/api/shot/sdkshot", shot_messages::kFullShot)->status, 200);

    const RawAnswer first = Poll("/api/bays");
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(HeaderValue(first, "Content-Encoding"), "gzip");
    const std::string tag = HeaderValue(first, "ETag");
    ASSERT_EQ(tag.rfind("W/\"", 0), 0u) << first.head;

    // Two fields are one list.
    const RawAnswer same =
        Poll("/api/bays", "If-None-Match: \"other\"\r\nIf-None-Match: " + tag + "\r\n");
    EXPECT_EQ(same.status, 304) << same.head;
    EXPECT_EQ(same.body, "");
    EXPECT_EQ(HeaderValue(same, "ETag"), tag);
    EXPECT_EQ(HeaderValue(same, "Vary"), "Accept-Encoding");
    EXPECT_EQ(HeaderValue(same, "Content-Encoding"), "");

    ASSERT_EQ(client.PostJson("/api/shot/sdkshot", shot_messages::kPutt)->status, 200);
    const RawAnswer stored = Poll("/api/bays", "If-None-Match: " + tag + "\r\n");
    EXPECT_EQ(stored.status, 200);
    const std::string after_shot = HeaderValue(stored, "ETag");
    EXPECT_NE(after_shot, tag);

    // A refusal is committed after its answer: polled until it shows.
    const std::string refusals = HeaderValue(Poll("/api/rejections"), "ETag");
    ASSERT_EQ(client.PostJson("/api/shot/sdkshot", "{}")->status, 400);
    int status = 304;
    for (int poll = 0; poll < 100 && status == 304; ++poll) {
        status = Poll("/api/rejections", "If-None-Match: " + refusals + "\r\n").status;
        if (status == 304) {
            std::this_thread::sleep_for(50ms);
        }
    }
    EXPECT_EQ(status, 200);

    const std::string latest = HeaderValue(Poll("/api/bays"), "ETag");
    EXPECT_EQ(Poll("/api/bays", "If-None-Match: " + latest + "\r\n").status, 304);
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
    service = Start(kAddress);
    ASSERT_TRUE(service);
    EXPECT_EQ(Poll("/api/bays", "If-None-Match: " + latest + "\r\n").status, 200);
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
}

// A commit by another program on the file (the sqlite3 tool, a script)
// changes the tag as the service's own do.
TEST_F(ShotServiceTest, AnEditByAnotherProgramChangesTheTag) {
    constexpr char kEdited[] = "127.0.0.248";
    auto service = Start(kEdited);
    ASSERT_TRUE(service);
    BeastClient client = ClientFor(kEdited);
    ASSERT_EQ(client.PostJson("/api/shot/sdkshot", shot_messages::kFullShot)->status, 200);
    const std::string tag = HeaderValue(Poll("/api/shots", {}, kEdited), "ETag");
    ASSERT_EQ(Poll("/api/shots", "If-None-Match: " + tag + "\r\n", kEdited).status, 304);

    EXPECT_EQ(other_connection::Run(dir_ / "shots.db", "DELETE FROM shots", false), "");
    const RawAnswer edited = Poll("/api/shots", "If-None-Match: " + tag + "\r\n", kEdited);
    EXPECT_EQ(edited.status, 200) << edited.head;
    const std::string after = HeaderValue(edited, "ETag");
    EXPECT_NE(after, tag);
    EXPECT_EQ(GetJson(client, "/api/shots").at("shots").size(), 0u);
    // Nothing changed since: the new tag holds.
    EXPECT_EQ(Poll("/api/shots", "If-None-Match: " + after + "\r\n", kEdited).status, 304);
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
}

}  // namespace
