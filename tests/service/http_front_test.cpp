// The front under hostile or clumsy clients: malformed requests, bodies it
// will not take, Range, half-closed connections, "100 Continue", HEAD, and a
// port another front holds. Each case runs the front on a loopback address
// of its own and speaks to it with raw bytes, every wait bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service/front_fixture.h"
#include "service/raw_client.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr char kPath[] = "/echo";
// Default-constructed limits, the same ones RunningFront uses when given none, so body_bytes here
// is the bound the running front enforces.
const hlx_service::FrontLimits kDefaults;

// /echo answers with the body it got, so tests can expect this exact text back.
const std::string kBody = R"({"shot":1})";

// Sends the head of a POST of kBody that asks to be told before its body is
// sent; true once the front has said "100 Continue".
bool SendHeadAskingToContinue(RawClient& client) {
    // PostRequest ends with the body, so cutting kBody.size() bytes off the end leaves the head
    // alone, blank line included.
    const std::string request = PostRequest(kBody, "/echo", "Expect: 100-continue\r\n");
    // Fails at the first step that fails: not connected, the send failing, or no Continue within 5
    // s.
    return client.connected() && client.Send(request.substr(0, request.size() - kBody.size())) &&
           client.ReadUntil("HTTP/1.1 100 Continue\r\n\r\n", 5s);
}

// nlohmann's dump throws on a string that is not valid UTF-8 under its default error handler, so a
// clean dump shows the text is UTF-8.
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

// The cases in the order their refusals are later matched by index. The oversized body sends only
// its head, with Expect: 100-continue and a length of body_bytes + 1, so it can be refused only
// from the head and must get no Continue. The 70,000-byte line never ends, so only the head limit
// can end it.
std::vector<MalformedCase> MalformedCases() {
    const std::string path = kPath;
    const std::string body = "{}";
    const std::string length = "Content-Length: 2\r\n";
    // Cases built with PostRequest carry its own Content-Length of 2 beside any extra line, which
    // is how the disagreeing, listed and Transfer-Encoding cases get their second framing header.
    return {
        // The request line.
        {"two spaces after the method",
         "POST  " + path + " HTTP/1.1\r\nHost: front\r\n" + length + "\r\n" + body, 400,
         "is not a method, a target and a version, one space apart"},
        {"two spaces before the version",
         "POST " + path + "  HTTP/1.1\r\nHost: front\r\n" + length + "\r\n" + body, 400,
         "is not a method, a target and a version"},
        {"no version", "GET /\r\nHost: front\r\n\r\n", 400, "is not a method"},
        {"a target with a raw non-ASCII byte", "GET /\xe9 HTTP/1.1\r\nHost: front\r\n\r\n", 400,
         "\"GET /\\xe9 HTTP/1.1\" is not a method"},
        {"a NUL in the request line", "GET /\0 HTTP/1.1\r\nHost: r\r\n\r\n"s, 400,
         "carriage return or NUL byte"},
        {"a lower-case version", "GET / http/1.1\r\nHost: front\r\n\r\n", 400, "is not a method"},
        {"HTTP/2.0 in a request line", "GET / HTTP/2.0\r\nHost: front\r\n\r\n", 505,
         "\"HTTP/2.0\" is not taken here"},
        {"HTTP/1.2 in a request line", "GET / HTTP/1.2\r\nHost: front\r\n\r\n", 505,
         "\"HTTP/1.2\" is not taken here"},
        {"a 70,000-byte line without CRLF", std::string(70000, 'A'), 400,
         "head is longer than 16384 bytes"},
        // Header lines.
        {"lines ending in a bare line feed", "GET / HTTP/1.1\nHost: front\n\n", 400,
         "ends without a carriage return"},
        {"a header line ending in a bare line feed", "GET / HTTP/1.1\r\nHost: front\nX-A: 1\n", 400,
         "ends without a carriage return"},
        {"a folded header line", "GET / HTTP/1.1\r\nHost: front\r\nX-A: 1\r\n 2\r\n\r\n", 400,
         "a folding HTTP/1.1 no longer has"},
        {"a header line without a colon", "GET / HTTP/1.1\r\nHost: front\r\nX-A 1\r\n\r\n", 400,
         "line 3 of the head is not a name, a colon and a value: it has no colon"},
        {"white space before the colon", PostRequest(body, "/echo", "Content-Length : 2\r\n"), 400,
         "the header \"Content-Length\" is not a name, a colon and a value: white space"},
        {"a control byte in a value", "GET / HTTP/1.1\r\nHost: front\r\nX-A: a\x01z\r\n\r\n", 400,
         "\"X-A\" holds a control byte"},
        {"a carriage return in a value", "GET / HTTP/1.1\r\nHost: front\r\nX-A: a\rz\r\n\r\n", 400,
         "carriage return or NUL byte"},
        {"no Host", "GET / HTTP/1.1\r\n\r\n", 400, "has one Host header; this one has 0"},
        {"two Host headers", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400, "this one has 2"},
        // The body's framing.
        {"Content-Length -1", "POST " + path + " HTTP/1.1\r\nHost: r\r\nContent-Length: -1\r\n\r\n",
         400, "Content-Length is not a number of bytes"},
        {"Content-Length 2^64+1",
         "POST " + path + " HTTP/1.1\r\nHost: r\r\nContent-Length: 18446744073709551617\r\n\r\n",
         400, "Content-Length is not a number of bytes"},
        {"Content-Length with a sign", PostRequest(body, "/echo", "Content-Length: +2\r\n"), 400,
         "Content-Length is not a number of bytes"},
        {"Content-Length as a list", PostRequest(body, "/echo", "Content-Length: 2, 2\r\n"), 400,
         "Content-Length is not a number of bytes"},
        {"two Content-Lengths that disagree", PostRequest(body, "/echo", "Content-Length: 3\r\n"),
         400, "two Content-Length headers disagree"},
        {"Transfer-Encoding beside Content-Length",
         PostRequest(body, "/echo", "Transfer-Encoding: chunked\r\n"), 400,
         "both Transfer-Encoding and Content-Length"},
        {"Content-Length beside Transfer-Encoding",
         "POST " + path +
             " HTTP/1.1\r\nHost: r\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}",
         400, "both Transfer-Encoding and Content-Length"},
        {"a chunked body",
         "POST " + path +
             " HTTP/1.1\r\nHost: r\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         411, "send the body with a Content-Length"},
        {"a body without a length in another coding",
         "POST " + path + " HTTP/1.1\r\nHost: r\r\nTransfer-Encoding: gzip\r\n\r\n{}", 411,
         "send the body with a Content-Length"},
        {"a body past the limit",
         "POST " + path + " HTTP/1.1\r\nHost: r\r\nExpect: 100-continue\r\nContent-Length: " +
             std::to_string(kDefaults.body_bytes + 1) + "\r\n\r\n",
         413, "over the limit of 65536"},
        {"a gzip body", PostRequest(body, "/echo", "Content-Encoding: gzip\r\n"), 415,
         "Content-Encoding other than identity is not taken here"},
        {"a body cut short by a half close",
         "POST " + path + " HTTP/1.1\r\nHost: r\r\nContent-Length: 10\r\n\r\n{}", 400,
         "stopped sending before the request's body was whole", true},
        {"a head cut short by a half close", "GET / HTTP/1.1\r\nHost: r\r\n", 400,
         "stopped sending before the request's head was whole", true},
    };
}

// Every malformed request gets an answer at once, and the connection is
// closed after it; none of them reaches the handler, each is told to it as
// a refusal.
TEST(HttpFrontTest, AnswersEveryMalformedRequest) {
    // Each test here listens on a loopback address of its own, none shared with another test in
    // this file.
    const std::string address = "127.0.0.160";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    const std::vector<MalformedCase> cases = MalformedCases();
    // One connection per case, since every refusal closes the connection it came on.
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(address, front.port());
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.Send(c.request));
        // The two cut-short cases are malformed only once the client stops sending; without the
        // half close the front would keep waiting for the rest.
        if (c.stop_sending) {
            client.StopSending();
        }
        // Reading until closed both collects the whole answer and shows the front closed the
        // connection after it.
        EXPECT_TRUE(client.ReadUntilClosed(5s)) << client.received();
        // No "100 Continue" for a body that will not be read.
        EXPECT_EQ(client.received().rfind("HTTP/1.1 100", 0), std::string::npos);
        const std::optional<RawAnswer> answer = ParseAnswer(client.received());
        ASSERT_TRUE(answer) << client.received();
        EXPECT_EQ(answer->status, c.status);
        EXPECT_NE(answer->body.find(c.says), std::string::npos) << answer->body;
        EXPECT_TRUE(IsUtf8(answer->body)) << answer->body;
        EXPECT_EQ(HeaderValue(*answer, "Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(HeaderValue(*answer, "Connection"), "close");
        // A 415 also tells the client the only content coding it takes.
        if (c.status == 415) {
            EXPECT_EQ(HeaderValue(*answer, "Accept-Encoding"), "identity");
        }
    }
    // No malformed request reaches Handle; each goes only to Refused.
    EXPECT_TRUE(front.handler().Requests().empty());
    const std::vector<hlx_service::FrontRefusal> refusals = front.handler().Refusals();
    // The cases run one after another, each waiting for its close, so refusals come in case order
    // and can be matched by index.
    ASSERT_EQ(refusals.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(refusals[i].status, cases[i].status) << cases[i].name;
        EXPECT_EQ(refusals[i].from, "127.0.0.1");  // the client's end
        EXPECT_NE(refusals[i].reason.find(cases[i].says), std::string::npos) << cases[i].name;
    }
    // 25 of the 31 cases expect 400, so the 400 counter must read 25; the 411, 413, 415 and 505
    // answers are not summed here.
    const auto bad_requests = std::count_if(cases.begin(), cases.end(),
                                            [](const MalformedCase& c) { return c.status == 400; });
    EXPECT_EQ(front.counters().answers[400].load(), static_cast<std::uint64_t>(bad_requests));
}

// A refusal's reason is shown to every read user among the refusals, so it
// names a header but never quotes its value: here a credential, sent in each
// form the front refuses.
TEST(HttpFrontTest, NoRefusalQuotesAHeadersValue) {
    const std::string address = "127.0.0.169";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    // A credential-shaped value; answers and reasons are searched for its first 8 characters to
    // show none of it was quoted.
    const std::string secret = "cmGvM8Lbi9NuAcE5JnGvoqtnnMA5WY==";  // range-staff:fairway 7!
    // Only the start of a GET head; each case adds its own Authorization line and the blank line.
    const std::string get = "GET /api/shots HTTP/1.1\r\nHost: front\r\n";
    const struct {
        const char* name;
        std::string request;
        int status;
        const char* says;
    } cases[] = {
        {"white space before the colon", get + "Authorization : Basic " + secret + "\r\n\r\n", 400,
         "the header \"Authorization\" is not a name, a colon and a value"},
        {"a folded value", get + "Authorization: Basic\r\n " + secret + "\r\n\r\n", 400,
         "continues the header \"Authorization\""},
        {"no colon", get + "Authorization Basic " + secret + "\r\n\r\n", 400,
         "line 3 of the head is not a name, a colon and a value"},
        {"a name that is not a token", get + "Authoriz(ation): Basic " + secret + "\r\n\r\n", 400,
         "line 3 of the head is not a name, a colon and a value"},
        {"a carriage return in the value", get + "Authorization: Basic " + secret + "\rx\r\n\r\n",
         400, "the header \"Authorization\" holds a carriage return or NUL byte"},
        {"a NUL in the value", get + "Authorization: Basic \0"s + secret + "\r\n\r\n", 400,
         "the header \"Authorization\" holds a carriage return or NUL byte"},
        {"a control byte in the value", get + "Authorization: Basic \x01" + secret + "\r\n\r\n",
         400, "the header \"Authorization\" holds a control byte"},
        {"the value as Content-Length",
         PostRequest("{}", "/echo", "Content-Length: " + secret + "\r\n"), 400,
         "Content-Length is not a number of bytes"},
        {"the value as Content-Encoding",
         PostRequest("{}", "/echo", "Content-Encoding: " + secret + "\r\n"), 415,
         "Content-Encoding other than identity is not taken here"},
    };
    // Same steps as the malformed cases, without half closes, since every head here is complete.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(address, front.port());
        ASSERT_TRUE(client.Send(c.request));
        EXPECT_TRUE(client.ReadUntilClosed(5s)) << client.received();
        const std::optional<RawAnswer> answer = ParseAnswer(client.received());
        ASSERT_TRUE(answer) << client.received();
        EXPECT_EQ(answer->status, c.status);
        EXPECT_NE(answer->body.find(c.says), std::string::npos) << answer->body;
        EXPECT_EQ(answer->body.find(secret.substr(0, 8)), std::string::npos) << answer->body;
    }
    const std::vector<hlx_service::FrontRefusal> refusals = front.handler().Refusals();
    // Each case gives exactly one refusal, so the count matches the cases.
    ASSERT_EQ(refusals.size(), std::size(cases));
    for (const hlx_service::FrontRefusal& refusal : refusals) {
        EXPECT_EQ(refusal.reason.find(secret.substr(0, 8)), std::string::npos) << refusal.reason;
    }
}

// What the front takes at its bounds reaches the handler whole: a body of
// exactly the limit, an identity coding, two Content-Lengths that agree.
TEST(HttpFrontTest, TakesRequestsAtTheBounds) {
    const std::string address = "127.0.0.161";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    // A body of exactly body_bytes, one byte under the size the malformed cases refuse with 413.
    const std::string at_limit(kDefaults.body_bytes, 'x');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {PostRequest(at_limit), at_limit},
        {PostRequest(kBody, "/echo", "Content-Encoding: identity\r\n"), kBody},
        {PostRequest(kBody, "/echo", "Content-Length: " + std::to_string(kBody.size()) + "\r\n"),
         kBody},
    };
    // Fresh connection per case; the front keeps these open, so reads wait for the echoed body
    // rather than a close.
    for (const auto& [request, body] : cases) {
        RawClient client(address, front.port());
        ASSERT_TRUE(client.Send(request));
        // For the limit-sized body this waits until the whole echo has arrived.
        ASSERT_TRUE(client.ReadUntil(body, 5s)) << client.received().substr(0, 300);
        const std::optional<RawAnswer> answer = ParseAnswer(client.received());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->body, body);
    }
    // All three reached the handler and none was refused.
    EXPECT_EQ(front.handler().Requests().size(), cases.size());
    EXPECT_TRUE(front.handler().Refusals().empty());
}

// A refused request's body, as far as it came, is told to the handler.
TEST(HttpFrontTest, TellsTheBodyOfARefusedRequest) {
    const std::string address = "127.0.0.162";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    RawClient client(address, front.port());
    // The Content-Length frames the whole body, so the front can read it all before refusing the
    // gzip coding with 415.
    ASSERT_TRUE(client.Send(PostRequest(kBody, "/echo", "Content-Encoding: gzip\r\n")));
    EXPECT_TRUE(client.ReadUntilClosed(5s));
    const std::vector<hlx_service::FrontRefusal> refusals = front.handler().Refusals();
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].status, 415);
    // The refusal carries the body as it came, here all of kBody.
    EXPECT_EQ(refusals[0].body, kBody);
}

// An answer is always whole: Range, well-formed or not, is not looked at.
TEST(HttpFrontTest, AnswersIgnoreRange) {
    const std::string address = "127.0.0.163";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    // Well-formed, open-ended, suffix, reversed and unparsable ranges all must be ignored alike.
    for (const char* range : {"bytes=0-5", "bytes=5-", "bytes=-3", "bytes=9-1", "junk"}) {
        SCOPED_TRACE(range);
        RawClient client(address, front.port());
        const std::string field = "Range: "s + range + "\r\n";
        // Two requests pipelined on one connection; the second asks to close, so the front closes
        // after answering it and ReadUntilClosed returns.
        ASSERT_TRUE(client.Send(PostRequest(kBody, "/echo", field) +
                                "GET /page HTTP/1.1\r\nHost: front\r\n" + field +
                                "Connection: close\r\n\r\n"));
        EXPECT_TRUE(client.ReadUntilClosed(5s));
        // A view over the received text, advanced past each parsed answer to reach the next.
        std::string_view rest = client.received();
        const std::optional<RawAnswer> echoed = ParseAnswer(rest);
        ASSERT_TRUE(echoed) << client.received();
        EXPECT_EQ(echoed->status, 200);
        EXPECT_EQ(echoed->body, kBody);
        EXPECT_EQ(HeaderValue(*echoed, "Content-Range"), "");
        // size is the whole first answer's length, head and body, so the view then starts at the
        // second answer.
        rest.remove_prefix(echoed->size);
        const std::optional<RawAnswer> page = ParseAnswer(rest);
        ASSERT_TRUE(page) << client.received();
        EXPECT_EQ(page->status, 200);
        EXPECT_EQ(page->body, TestHandler::kPage);
        EXPECT_EQ(HeaderValue(*page, "Content-Range"), "");
    }
}

// A client may end its sending side once its request is out; it still gets
// every answer, in order, and then the front closes.
TEST(HttpFrontTest, AnswersAClientThatHalfCloses) {
    const std::string address = "127.0.0.164";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    // The second case pipelines two requests; /missing reaches the handler and gets its 404.
    const std::vector<std::vector<std::string>> cases = {
        {PostRequest(kBody)},
        {PostRequest(kBody), PostRequest(kBody, "/missing")},  // pipelined on one connection
    };
    for (const auto& requests : cases) {
        SCOPED_TRACE(requests.size());
        RawClient client(address, front.port());
        ASSERT_TRUE(client.connected());
        std::string all;
        for (const std::string& request : requests) {
            all += request;
        }
        ASSERT_TRUE(client.Send(all));
        // Half close once every request is out; the front must still answer all of them before
        // closing.
        client.StopSending();
        EXPECT_TRUE(client.ReadUntilClosed(5s));
        std::string_view rest = client.received();
        for (const std::string& request : requests) {
            const std::optional<RawAnswer> answer = ParseAnswer(rest);
            ASSERT_TRUE(answer) << client.received();
            // Answers must come in request order: 200 for the echo, 404 for /missing.
            EXPECT_EQ(answer->status, request.find("/missing") == std::string::npos ? 200 : 404);
            rest.remove_prefix(answer->size);
        }
        // Nothing follows the last answer.
        EXPECT_EQ(rest, "");
    }
    // One request from the first case and two from the second; the 404 counts as handled, not
    // refused.
    EXPECT_EQ(front.handler().Requests().size(), 3u);
}

// A client that asks to be told before it sends its body is told so, and the
// body it then sends is read.
TEST(HttpFrontTest, SaysContinueBeforeTheBody) {
    const std::string address = "127.0.0.165";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    RawClient client(address, front.port());
    // Only the head has been sent here, and the Continue has been read.
    ASSERT_TRUE(SendHeadAskingToContinue(client)) << client.received();
    // The body goes only after the Continue, as the client asked.
    ASSERT_TRUE(client.Send(kBody));
    // The half close lets the front close after its answer, so the read below ends.
    client.StopSending();
    EXPECT_TRUE(client.ReadUntilClosed(5s));
    const std::optional<RawAnswer> answer = ParseAnswer(client.received());
    ASSERT_TRUE(answer) << client.received();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, kBody);
    const std::vector<hlx_service::HttpRequest> requests = front.handler().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, kBody);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].from, "127.0.0.1");
}

// HEAD reaches the handler like any request; its answer is the head alone,
// so the next request on the connection is read cleanly.
TEST(HttpFrontTest, AnswersHeadWithTheHeadAlone) {
    const std::string address = "127.0.0.166";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    RawClient client(address, front.port());
    // HEAD pipelined ahead of a POST; if the HEAD answer carried a body, the POST's answer would
    // be misread.
    ASSERT_TRUE(client.Send("HEAD /page?x=1 HTTP/1.1\r\nHost: front\r\n\r\n" + PostRequest(kBody)));
    // The echoed body arriving shows both answers are in.
    ASSERT_TRUE(client.ReadUntil(kBody, 5s)) << client.received();
    const std::string& received = client.received();
    // The first blank line ends the HEAD answer's head; 4 steps past the CRLF pair.
    const std::size_t head_end = received.find("\r\n\r\n") + 4;
    EXPECT_EQ(received.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << received;
    const std::string head = received.substr(0, head_end);
    // kPage is 16 characters plus its NUL, so the head must say Content-Length: 16, the length a
    // GET would get, though no body follows.
    EXPECT_NE(head.find("Content-Length: " + std::to_string(sizeof TestHandler::kPage - 1)),
              std::string::npos)
        << head;
    // The next answer follows the head at once: no body came between.
    const std::optional<RawAnswer> echoed =
        ParseAnswer(std::string_view(received).substr(head_end));
    ASSERT_TRUE(echoed) << received;
    EXPECT_EQ(echoed->body, kBody);
    const std::vector<hlx_service::HttpRequest> requests = front.handler().Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[0].target, "/page?x=1");
}

// An HTTP/1.0 request closes its connection unless it asks to keep it, and
// is then told that it is kept.
TEST(HttpFrontTest, KeepsHttp10ConnectionsOnlyWhenAsked) {
    const std::string address = "127.0.0.168";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    RawClient closing(address, front.port());
    // HTTP/1.0 without Host and without keep-alive: answered, then closed.
    ASSERT_TRUE(closing.Send("GET /page HTTP/1.0\r\n\r\n"));
    EXPECT_TRUE(closing.ReadUntilClosed(5s));
    const std::optional<RawAnswer> closed = ParseAnswer(closing.received());
    ASSERT_TRUE(closed) << closing.received();
    EXPECT_EQ(closed->body, TestHandler::kPage);
    EXPECT_EQ(HeaderValue(*closed, "Connection"), "close");

    RawClient kept(address, front.port());
    // Asking for keep-alive keeps the connection, and the answer must say so.
    const std::string request = "GET /page HTTP/1.0\r\nConnection: keep-alive\r\n\r\n";
    ASSERT_TRUE(kept.Send(request));
    // Wait for the page instead of a close, since this connection stays open.
    ASSERT_TRUE(kept.ReadUntil(TestHandler::kPage, 5s));
    const std::optional<RawAnswer> first = ParseAnswer(kept.received());
    ASSERT_TRUE(first) << kept.received();
    EXPECT_EQ(HeaderValue(*first, "Connection"), "keep-alive");
    // A second request on the same connection, after the first answer.
    ASSERT_TRUE(kept.Send(request));
    // The second answer comes on the same connection.
    const auto second = [&] {
        kept.ReadUntilClosed(50ms);
        return ParseAnswer(std::string_view(kept.received()).substr(first->size)).has_value();
    };
    EXPECT_TRUE(WaitUntil(second, 5s)) << kept.received();
}

// Two fronts cannot share a port; a host name is resolved.
TEST(HttpFrontTest, HoldsItsPortAlone) {
    const std::string address = "127.0.0.167";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    TestHandler handler;
    hlx_service::FrontCounters counters;
    // A second front with its own handler and counters, never run, only used to try Listen.
    hlx_service::HttpFront second(handler, {}, counters, nullptr);
    // Listen returns empty on success, else a reason, here naming the port it could not bind.
    const std::string failure = second.Listen(address, front.port());
    EXPECT_NE(failure.find(std::to_string(front.port())), std::string::npos) << failure;
    EXPECT_NE(failure.find("in use"), std::string::npos) << failure;  // the bind's own reason
    // The reserved .invalid name never resolves, so Listen must fail.
    EXPECT_NE(second.Listen("no-such-host.invalid", 0), "");
    // After two failed attempts the same front can still listen; port 0 asks the system for any
    // free port.
    EXPECT_EQ(second.Listen("localhost", 0), "");
    // port() reports the port the system chose, not the 0 passed in.
    EXPECT_NE(second.port(), 0);
}

}  // namespace
