// The shot receiver under hostile or clumsy clients: malformed requests,
// bodies it will not take, Range, half-closed and slow connections. Each
// case runs the real program on a loopback address of its own and speaks to
// it with raw bytes, every wait bounded.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "service/raw_client.h"
#include "receiver_fixture.h"
#include "request_gate.h"
#include "service/shot_messages.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using shot_messages::kFullShot;

constexpr char kPath[] = "/api/shot/sdkshot";
constexpr char kJson[] = "application/json";

const std::string kBadKind =
    shot_messages::Replaced(shot_messages::kBallOnly, "\"Shot\"}", "\"Drive\"}");
const std::string kBadKindReason = "\"ShotType\" is \"Drive\", neither \"Shot\" nor \"Putt\"\n";

class ReceiverClientsTest : public ShotReceiverTest {};

// A POST of body to the shot path, with the extra header lines given.
std::string Post(const std::string& body, const std::string& extra = "") {
    return std::string("POST ") + kPath + " HTTP/1.1\r\nHost: receiver\r\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Sends the head of a POST of kFullShot that asks to be told before its body
// is sent; true once the receiver has said "100 Continue".
bool SendHeadAskingToContinue(RawClient& client) {
    const std::string request = Post(kFullShot, "Expect: 100-continue\r\n");
    return client.connected() &&
           client.Send(request.substr(0, request.size() - kFullShot.size())) &&
           client.ReadUntil("HTTP/1.1 100 Continue\r\n\r\n", 5s);
}

bool IsUtf8(const std::string& text) {
    try {
        nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

struct MalformedCase {
    const char* name;
    std::string request;
    int status;
    const char* says;           // a part of the answer's text
    bool stop_sending = false;  // half-close after the request
};

std::vector<MalformedCase> MalformedCases() {
    const std::string path = kPath;
    const std::string body = "{}";
    const std::string length = "Content-Length: 2\r\n";
    return {
        // The request line.
        {"two spaces after the method",
         "POST  " + path + " HTTP/1.1\r\nHost: receiver\r\n" + length + "\r\n" + body, 400,
         "is not a method, a target and a version, one space apart"},
        {"two spaces before the version",
         "POST " + path + "  HTTP/1.1\r\nHost: receiver\r\n" + length + "\r\n" + body, 400,
         "is not a method, a target and a version"},
        {"no version", "GET /\r\nHost: receiver\r\n\r\n", 400, "is not a method"},
        {"a target with a raw non-ASCII byte", "GET /\xe9 HTTP/1.1\r\nHost: receiver\r\n\r\n", 400,
         "\"GET /\\xe9 HTTP/1.1\" is not a method"},
        {"a NUL in the request line", "GET /\0 HTTP/1.1\r\nHost: r\r\n\r\n"s, 400,
         "carriage return or NUL byte"},
        {"a lower-case version", "GET / http/1.1\r\nHost: receiver\r\n\r\n", 400,
         "is not a method"},
        {"HTTP/2.0 in a request line", "GET / HTTP/2.0\r\nHost: receiver\r\n\r\n", 505,
         "\"HTTP/2.0\" is not taken here"},
        {"a 70,000-byte line without CRLF", std::string(70000, 'A'), 400,
         "head is longer than 16384 bytes"},
        // Header lines.
        {"lines ending in a bare line feed", "GET / HTTP/1.1\nHost: receiver\n\n", 400,
         "ends without a carriage return"},
        {"a folded header line", "GET / HTTP/1.1\r\nHost: receiver\r\nX-A: 1\r\n 2\r\n\r\n", 400,
         "a folding HTTP/1.1 no longer has"},
        {"a header line without a colon", "GET / HTTP/1.1\r\nHost: receiver\r\nX-A 1\r\n\r\n", 400,
         "\"X-A 1\" is not a name, a colon and a value"},
        {"white space before the colon", Post(body, "Content-Length : 2\r\n"), 400,
         "is not a name, a colon and a value"},
        {"a control byte in a value", "GET / HTTP/1.1\r\nHost: receiver\r\nX-A: a\x01z\r\n\r\n",
         400, "\"X-A\" holds a control byte"},
        {"no Host", "GET / HTTP/1.1\r\n\r\n", 400, "has one Host header; this one has 0"},
        {"two Host headers", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400, "this one has 2"},
        // The body's framing.
        {"Content-Length -1", "POST " + path + " HTTP/1.1\r\nHost: r\r\nContent-Length: -1\r\n\r\n",
         400, "Content-Length \"-1\" is not a number of bytes"},
        {"Content-Length 2^64+1",
         "POST " + path + " HTTP/1.1\r\nHost: r\r\nContent-Length: 18446744073709551617\r\n\r\n",
         400, "Content-Length \"18446744073709551617\" is not a number of bytes"},
        {"Content-Length with a sign", Post(body, "Content-Length: +2\r\n"), 400,
         "\"+2\" is not a number of bytes"},
        {"Content-Length as a list", Post(body, "Content-Length: 2, 2\r\n"), 400,
         "\"2, 2\" is not a number of bytes"},
        {"two Content-Lengths that disagree", Post(body, "Content-Length: 3\r\n"), 400,
         "two Content-Length headers disagree"},
        {"Transfer-Encoding beside Content-Length", Post(body, "Transfer-Encoding: chunked\r\n"),
         400, "both Transfer-Encoding and Content-Length"},
        {"a chunked body",
         "POST " + path +
             " HTTP/1.1\r\nHost: r\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         411, "send the body with a Content-Length"},
        {"a body past the limit",
         "POST " + path + " HTTP/1.1\r\nHost: r\r\nExpect: 100-continue\r\nContent-Length: " +
             std::to_string(hlx_tools::kBodyLimit + 1) + "\r\n\r\n",
         413, "over the limit of 65536"},
        {"a gzip body", Post(body, "Content-Encoding: gzip\r\n"), 415,
         "Content-Encoding \"gzip\" is not taken here"},
        {"a body cut short by a half close",
         "POST " + path + " HTTP/1.1\r\nHost: r\r\nContent-Length: 10\r\n\r\n{}", 400,
         "stopped sending before the request's body was whole", true},
        {"a head cut short by a half close", "GET / HTTP/1.1\r\nHost: r\r\n", 400,
         "stopped sending before the request's head was whole", true},
        // Taken by the gate, refused by the shot rules: the reasons quote the
        // body, escaped.
        {"a body at the limit",
         Post(std::string(hlx_tools::kBodyLimit, 'x'), "Connection: close\r\n"), 400, "not JSON: "},
        {"a body in a code page",
         Post(shot_messages::Replaced(kFullShot, "LM2-000123", "LM2-\xe9"),
              "Connection: close\r\n"),
         400, "last read: '\"LM2-\\xe9"},
    };
}

// Every malformed request gets an answer at once, and the connection is
// closed after it; none of them reaches the shot endpoint.
TEST_F(ReceiverClientsTest, AnswersEveryMalformedRequest) {
    const std::string address = "127.0.0.150";
    auto receiver = Start(address);
    ASSERT_TRUE(receiver);
    for (const MalformedCase& c : MalformedCases()) {
        SCOPED_TRACE(c.name);
        RawClient client(address, 80);
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.Send(c.request));
        if (c.stop_sending) {
            client.StopSending();
        }
        EXPECT_TRUE(client.ReadUntilClosed(5s)) << client.received();
        // No "100 Continue" for a body that will not be read.
        EXPECT_EQ(client.received().rfind("HTTP/1.1 100", 0), std::string::npos);
        const std::optional<RawAnswer> answer = ParseAnswer(client.received());
        ASSERT_TRUE(answer) << client.received();
        EXPECT_EQ(answer->status, c.status);
        EXPECT_NE(answer->body.find(c.says), std::string::npos) << answer->body;
        EXPECT_TRUE(IsUtf8(answer->body)) << answer->body;
        EXPECT_EQ(HeaderValue(*answer, "Content-Type"), "text/plain; charset=utf-8");
        if (c.status == 415) {
            EXPECT_EQ(HeaderValue(*answer, "Accept-Encoding"), "identity");
        }
    }
    httplib::Client client = ClientFor(address);
    EXPECT_EQ(AnswersOnPage(client), (std::vector<int>{400, 400}));
    EXPECT_EQ(receiver->Stop(SIGTERM, 10s), 0) << receiver->output();
}

// An answer is always whole: Range, well-formed or not, is not looked at.
TEST_F(ReceiverClientsTest, AnswersIgnoreRange) {
    const std::string address = "127.0.0.151";
    auto receiver = Start(address);
    ASSERT_TRUE(receiver);
    httplib::Client client = ClientFor(address);
    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    for (const char* range : {"bytes=0-5", "bytes=5-", "bytes=-3", "bytes=9-1", "junk"}) {
        SCOPED_TRACE(range);
        const httplib::Headers headers = {{"Range", range}};
        const auto rejected = client.Post(kPath, headers, kBadKind, kJson);
        ASSERT_TRUE(rejected);
        EXPECT_EQ(rejected->status, 400);
        EXPECT_EQ(rejected->body, kBadKindReason);
        EXPECT_FALSE(rejected->has_header("Content-Range"));

        const auto ranged_page = client.Get("/", headers);
        ASSERT_TRUE(ranged_page);
        EXPECT_EQ(ranged_page->status, 200);
        EXPECT_EQ(ranged_page->body, page->body);
    }
    EXPECT_EQ(receiver->Stop(SIGTERM, 10s), 0) << receiver->output();
}

// A client may end its sending side once its request is out; it still gets
// every answer, in order, and then the receiver closes.
TEST_F(ReceiverClientsTest, AnswersAClientThatHalfCloses) {
    const std::string address = "127.0.0.152";
    auto receiver = Start(address);
    ASSERT_TRUE(receiver);
    const std::vector<std::vector<std::string>> cases = {
        {Post(kFullShot)}, {Post(kFullShot), Post(kBadKind)},  // pipelined on one connection
    };
    for (const auto& requests : cases) {
        SCOPED_TRACE(requests.size());
        RawClient client(address, 80);
        ASSERT_TRUE(client.connected());
        std::string all;
        for (const std::string& request : requests) {
            all += request;
        }
        ASSERT_TRUE(client.Send(all));
        client.StopSending();
        EXPECT_TRUE(client.ReadUntilClosed(5s));
        std::string_view rest = client.received();
        for (const std::string& request : requests) {
            const std::optional<RawAnswer> answer = ParseAnswer(rest);
            ASSERT_TRUE(answer) << client.received();
            EXPECT_EQ(answer->status, request.find("Drive") == std::string::npos ? 200 : 400);
            rest.remove_prefix(answer->size);
        }
        EXPECT_EQ(rest, "");
    }
    EXPECT_EQ(RecordLines().size(), 2u);
    EXPECT_EQ(receiver->Stop(SIGTERM, 10s), 0) << receiver->output();
}

// A client that asks to be told before it sends its body is told so, and the
// body it then sends is read.
TEST_F(ReceiverClientsTest, SaysContinueBeforeTheBody) {
    const std::string address = "127.0.0.153";
    auto receiver = Start(address);
    ASSERT_TRUE(receiver);
    RawClient client(address, 80);
    ASSERT_TRUE(SendHeadAskingToContinue(client)) << client.received();
    ASSERT_TRUE(client.Send(kFullShot));
    client.StopSending();
    EXPECT_TRUE(client.ReadUntilClosed(5s));
    const std::optional<RawAnswer> answer = ParseAnswer(client.received());
    ASSERT_TRUE(answer) << client.received();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(RecordLines().size(), 1u);
    EXPECT_EQ(receiver->Stop(SIGTERM, 10s), 0) << receiver->output();
}

// Twelve clients sending a byte every 2 s hold a worker each, until the
// request's time runs out; a normal client is answered meanwhile.
TEST_F(ReceiverClientsTest, SlowClientsStarveNoOne) {
    const std::string address = "127.0.0.154";
    auto receiver = Start(address);
    ASSERT_TRUE(receiver);
    const std::string request = Post(kFullShot);
    std::vector<RawClient> slow;
    for (int i = 0; i < 12; ++i) {
        slow.emplace_back(address, 80);
        ASSERT_TRUE(slow.back().connected());
        ASSERT_TRUE(slow.back().Send(request.substr(0, 1)));
    }

    httplib::Client client = ClientFor(address);
    client.set_read_timeout(3s);
    const auto answer = client.Post(kPath, kFullShot, kJson);
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);

    // Bounded: the receiver gives up on each after kRequestTime, well within
    // eight rounds.
    for (std::size_t next = 1; next <= 8; ++next) {
        std::this_thread::sleep_for(2s);
        bool all_closed = true;
        for (RawClient& c : slow) {
            if (!c.ReadUntilClosed(0ms)) {
                all_closed = false;
                c.Send(request.substr(next, 1));
            }
        }
        if (all_closed) {
            break;
        }
    }
    for (const RawClient& c : slow) {
        const std::optional<RawAnswer> timed_out = ParseAnswer(c.received());
        ASSERT_TRUE(timed_out) << c.received();
        EXPECT_EQ(timed_out->status, 408);
        EXPECT_NE(timed_out->body.find("did not arrive within 10 s"), std::string::npos);
    }
    EXPECT_EQ(RecordLines().size(), 1u);
    EXPECT_EQ(receiver->Stop(SIGTERM, 10s), 0) << receiver->output();
}

// A stop ends the connections of clients that are slow or idle at once,
// rather than after their time runs out.
TEST_F(ReceiverClientsTest, StopsWithoutWaitingForSlowClients) {
    const std::string address = "127.0.0.155";
    auto receiver = Start(address);
    ASSERT_TRUE(receiver);
    // Waiting for a body: the "100 Continue" shows that the receiver reads it.
    RawClient slow(address, 80);
    ASSERT_TRUE(SendHeadAskingToContinue(slow)) << slow.received();
    // Kept alive after an answer, waiting for the next request.
    RawClient idle(address, 80);
    ASSERT_TRUE(idle.connected());
    ASSERT_TRUE(idle.Send(Post(kFullShot)));
    ASSERT_TRUE(idle.ReadUntil("\r\n\r\n", 5s));

    // The bound is well below the request's time of 10 s.
    EXPECT_EQ(receiver->Stop(SIGTERM, 5s), 0) << receiver->output();
    EXPECT_TRUE(slow.ReadUntilClosed(1s));
    EXPECT_TRUE(idle.ReadUntilClosed(1s));
}

}  // namespace
