// The handler's answers as the front sends them: delayed on a timer, from
// another thread, streamed in chunks, dropped, or sent to a connection that
// is gone; and the one log line each request leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "request_log.h"
#include "service/front_fixture.h"
#include "service/raw_client.h"

namespace {

using namespace std::chrono_literals;

const std::string kBody = R"({"shot":1})";

// A delayed answer waits on a timer: on a front with one thread, another
// client is answered while the first one's answer waits. A front that held
// its thread for the delay would write the delayed answer first, so it would
// already be there when the other one's has come.
TEST(FrontAnswersTest, DelaysAnAnswerWithoutHoldingAThread) {
    const std::string address = "127.0.0.180";
    constexpr auto kDelay = 3000ms;  // far longer than the other exchange needs
    RunningFront front(address, {}, 1);
    ASSERT_EQ(front.failure(), "");
    const auto start = std::chrono::steady_clock::now();
    RawClient delayed(address, front.port());
    ASSERT_TRUE(delayed.Send(GetRequest("/delay?ms=" + std::to_string(kDelay.count()))));
    ASSERT_TRUE(WaitUntil([&] { return front.handler().Requests().size() == 1; }, 5s));

    RawClient other(address, front.port());
    ASSERT_TRUE(other.Send(PostRequest(kBody)));
    ASSERT_TRUE(other.ReadUntil(kBody, 5s));
    EXPECT_FALSE(delayed.ReadUntil("HTTP/1.1", 100ms))  // its answer still waits
        << delayed.received();

    ASSERT_TRUE(delayed.ReadUntil("late\n", 10s)) << delayed.received();
    EXPECT_GE(std::chrono::steady_clock::now() - start, kDelay);
    const std::optional<RawAnswer> answer = ParseAnswer(delayed.received());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
}

// An answer may come from any thread, as a store's writer sends it.
TEST(FrontAnswersTest, TakesAnAnswerFromAnotherThread) {
    const std::string address = "127.0.0.181";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    RawClient client(address, front.port());
    ASSERT_TRUE(client.Send(PostRequest(kBody, "/held")));
    std::vector<hlx_service::AnswerSender> held = front.handler().TakeHeld(1, 5s);
    ASSERT_EQ(held.size(), 1u);
    std::thread writer([sender = held[0]] {
        hlx_service::HttpAnswer answer;
        answer.status = 503;
        answer.content_type = "text/plain";
        answer.body = "try later\n";
        answer.fields = {{"Retry-After", "1"}};
        sender(answer);
        sender(answer);  // a second answer to one request is not sent
    });
    writer.join();
    ASSERT_TRUE(client.ReadUntil("try later\n", 5s)) << client.received();
    const std::optional<RawAnswer> answer = ParseAnswer(client.received());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 503);
    EXPECT_EQ(HeaderValue(*answer, "Retry-After"), "1");
    EXPECT_EQ(HeaderValue(*answer, "Content-Type"), "text/plain");
    // The connection stays for the next request, and nothing else came.
    ASSERT_TRUE(client.Send(PostRequest(kBody)));
    ASSERT_TRUE(client.ReadUntil(kBody, 5s));
    const std::optional<RawAnswer> next =
        ParseAnswer(std::string_view(client.received()).substr(answer->size));
    ASSERT_TRUE(next) << client.received();
    EXPECT_EQ(next->status, 200);
    EXPECT_EQ(front.counters().answers[503].load(), 1u);
}

// A streamed answer of many pieces arrives whole, one chunk a piece, its
// pieces read on the connection's thread or on the handler's own.
TEST(FrontAnswersTest, StreamsAnAnswerInChunks) {
    const std::string address = "127.0.0.182";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    for (const auto& [where, count] : {std::pair<const char*, int>{"", 5000},
                                       std::pair<const char*, int>{"&elsewhere=1", 200}}) {
        RawClient client(address, front.port());
        const std::string last = "piece " + std::to_string(count) + "\n";
        ASSERT_TRUE(client.Send(GetRequest("/stream?pieces=" + std::to_string(count) + where)));
        ASSERT_TRUE(client.ReadUntil(last + "\r\n0\r\n\r\n", 10s)) << where;
        const std::string& received = client.received();
        const std::size_t head_end = received.find("\r\n\r\n");
        ASSERT_NE(head_end, std::string::npos);
        const std::string head = received.substr(0, head_end + 2);
        EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << head;
        EXPECT_NE(head.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << head;
        EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
        const std::optional<std::vector<std::string>> pieces =
            Chunks(received.substr(head_end + 4));
        ASSERT_TRUE(pieces);
        ASSERT_EQ(pieces->size(), static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < pieces->size(); ++i) {
            ASSERT_EQ((*pieces)[i], "piece " + std::to_string(i + 1) + "\n");
        }
    }
}

// A streamed answer whose source fails part way ends the connection
// without the last chunk, so that the client cannot take it for whole; a
// handler that throws closes its connection. The front serves on after both.
TEST(FrontAnswersTest, AFailedAnswerEndsItsConnectionOnly) {
    const std::string address = "127.0.0.186";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    for (const char* where : {"", "&elsewhere=1"}) {
        RawClient cut(address, front.port());
        ASSERT_TRUE(cut.Send(GetRequest(std::string("/stream?pieces=10&fail-after=3") + where)));
        EXPECT_TRUE(cut.ReadUntilClosed(5s));
        EXPECT_NE(cut.received().find("piece 3\n"), std::string::npos) << cut.received();
        EXPECT_EQ(cut.received().find("\r\n0\r\n\r\n"), std::string::npos) << cut.received();
    }

    RawClient thrown(address, front.port());
    ASSERT_TRUE(thrown.Send(GetRequest("/throw")));
    EXPECT_TRUE(thrown.ReadUntilClosed(5s));
    EXPECT_EQ(thrown.received(), "");

    RawClient next(address, front.port());
    ASSERT_TRUE(next.Send(PostRequest(kBody)));
    EXPECT_TRUE(next.ReadUntil(kBody, 5s)) << next.received();
}

// A dropped request's connection closes without a word.
TEST(FrontAnswersTest, DropsTheConnection) {
    const std::string address = "127.0.0.183";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    RawClient client(address, front.port());
    ASSERT_TRUE(client.Send(PostRequest(kBody, "/drop")));
    EXPECT_TRUE(client.ReadUntilClosed(5s));
    EXPECT_EQ(client.received(), "");
    EXPECT_EQ(front.counters().dropped.load(), 1u);
}

// A sender whose connection or whole front is gone does nothing: an answer
// to a client that left, to a connection a stop closed, and after the front
// itself is destroyed.
TEST(FrontAnswersTest, SenderOfAGoneConnectionIsHarmless) {
    const std::string address = "127.0.0.184";
    hlx_service::FrontLimits limits;
    limits.stop_time = 200ms;
    RunningFront front(address, limits);
    ASSERT_EQ(front.failure(), "");
    hlx_service::HttpAnswer answer;
    answer.body = std::string(100000, 'a');  // more than a socket takes at once
    {
        RawClient left(address, front.port());
        ASSERT_TRUE(left.Send(PostRequest(kBody, "/held")));
        std::vector<hlx_service::AnswerSender> held = front.handler().TakeHeld(1, 5s);
        ASSERT_EQ(held.size(), 1u);
        left.StopSending();
        // The client is gone before its answer: the write fails, quietly.
        held[0](answer);
    }
    RawClient stopped(address, front.port());
    ASSERT_TRUE(stopped.Send(PostRequest(kBody, "/held")));
    std::vector<hlx_service::AnswerSender> held = front.handler().TakeHeld(1, 5s);
    ASSERT_EQ(held.size(), 1u);
    front.Stop();
    ASSERT_TRUE(front.WaitStopped(5s));
    EXPECT_TRUE(stopped.ReadUntilClosed(1s));
    held[0](answer);  // its connection is gone
    front.Destroy();
    held[0](answer);  // its front is gone
    EXPECT_EQ(stopped.received(), "");
}

// One line per request: UTC time with milliseconds, sender, method, path
// without its query, status (or "dropped") and milliseconds; never a body,
// a header value or a query. Stopping, a line once the port is closed.
TEST(FrontAnswersTest, LogsOneLinePerRequest) {
    const std::string address = "127.0.0.185";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    const std::vector<std::string> requests = {
        PostRequest("{\"SDKValidationToken\":\"BODY-SECRET\"}", "/echo?token=QUERY-SECRET",
                    "X-Token: HEADER-SECRET\r\nConnection: close\r\n"),
        GetRequest("/drop"),
        "GET / HTTP/2.0\r\nHost: front\r\nX-Token: HEADER-SECRET\r\n\r\n",
        PostRequest("{\"SDKValidationToken\":\"BODY-SECRET\"}", "/echo",
                    "Content-Encoding: br\r\n"),
    };
    for (const std::string& request : requests) {
        RawClient client(address, front.port());
        ASSERT_TRUE(client.Send(request));
        EXPECT_TRUE(client.ReadUntilClosed(5s));  // each answer closes: logged before
    }
    front.Stop();
    ASSERT_TRUE(front.WaitStopped(5s));
    const std::string log = front.LogText();
    EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
    std::istringstream lines(log);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) {
        got.push_back(line);
    }
    const std::string start = R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1 )";
    const std::vector<std::string> patterns = {
        start + R"(POST /echo 200 \d+ms$)",
        start + R"(GET /drop dropped \d+ms$)",
        start + R"(- - 505 \d+ms$)",
        start + R"(POST /echo 415 \d+ms$)",
        R"(^stopped listening on 127\.0\.0\.185 port \d+$)",
    };
    ASSERT_EQ(got.size(), patterns.size()) << log;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(std::regex_match(got[i], std::regex(patterns[i]))) << got[i];
    }
}

// The line's exact form, and a path that could break it.
TEST(FrontAnswersTest, FormsTheLogLine) {
    const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1234));
    EXPECT_EQ(hlx_service::RequestLogLine({at, "::1", "GET", "/a b/\x01?q=secret", 404, 7ms}),
              "1970-01-01T00:00:01.234Z ::1 GET /a_b/\\x01 404 7ms\n");
    // C1 (CSI), a right-to-left override and a line separator, as UTF-8.
    EXPECT_EQ(hlx_service::RequestLogLine({at, "::1", "GET",
                                           "/\xc2\x9b"
                                           "2J/\xe2\x80\xae/\xe2\x80\xa8/\xe2\x81\xa6",
                                           404, 7ms}),
              "1970-01-01T00:00:01.234Z ::1 GET /\\u009b2J/\\u202e/\\u2028/\\u2066 404 7ms\n");
    EXPECT_EQ(hlx_service::RequestLogLine({at, "127.0.0.1", "", "", 0, 0ms}),
              "1970-01-01T00:00:01.234Z 127.0.0.1 - - dropped 0ms\n");
}

}  // namespace
