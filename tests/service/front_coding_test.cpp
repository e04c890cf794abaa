// HTTP as clients speak it: an HTTP/1.0 client's streamed answer without
// chunks, absolute-form targets, and gzip for the answers worth it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "answer_coding.h"
#include "request_target.h"
#include "service/front_fixture.h"
#include "service/raw_client.h"

namespace {

using namespace std::chrono_literals;

// A gzip member's text, or nothing when the bytes are not one whole member.
std::optional<std::string> Gunzip(std::string_view coded) {
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) {
        return std::nullopt;
    }
    std::string text;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded.data()));
    stream.avail_in = static_cast<uInt>(coded.size());
    int result = Z_OK;
    while (result == Z_OK) {
        char out[4096];
        stream.next_out = reinterpret_cast<Bytef*>(out);
        stream.avail_out = sizeof out;
        result = inflate(&stream, Z_NO_FLUSH);
        text.append(out, sizeof out - stream.avail_out);
    }
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? std::optional(text) : std::nullopt;
}

std::string Joined(const std::vector<std::string>& pieces) {
    std::string joined;
    for (const std::string& piece : pieces) {
        joined += piece;
    }
    return joined;
}

std::string Pieces(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) {
        text += "piece " + std::to_string(i) + "\n";
    }
    return text;
}

// The head of an answer that has no length (read until the close), and its body.
std::pair<std::string, std::string> SplitAtHeadEnd(const std::string& received) {
    const std::size_t end = received.find("\r\n\r\n");
    if (end == std::string::npos) {
        return {received, ""};
    }
    return {received.substr(0, end + 2), received.substr(end + 4)};
}

TEST(FrontCodingTest, OriginFormOfTargets) {
    const struct {
        const char* target;
        const char* origin;
    } cases[] = {
        {"/healthz", "/healthz"},
        {"/api/shots?limit=5", "/api/shots?limit=5"},
        {"http://range.example/healthz", "/healthz"},
        {"HTTP://range.example:8080/api/shots?bay=3", "/api/shots?bay=3"},
        {"https://user@range.example/", "/"},
        {"http://range.example", "/"},
        {"http://range.example?x=1", "/?x=1"},
        // Not the absolute form: left for the routes to refuse.
        {"http://", "http://"},
        {"ftp://range.example/healthz", "ftp://range.example/healthz"},
        {"range.example:80", "range.example:80"},
        {"*", "*"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hlx_service::OriginForm(c.target), c.origin) << c.target;
    }
}

// The front hands the handler the path and query of an absolute target.
TEST(FrontCodingTest, TakesAnAbsoluteFormTarget) {
    const std::string address = "127.0.26.1";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    RawClient client(address, front.port());
    ASSERT_TRUE(
        client.Send("GET http://range.example/page?x=1 HTTP/1.1\r\nHost: range.example\r\n\r\n"));
    ASSERT_TRUE(client.ReadUntil(TestHandler::kPage, 5s)) << client.received();
    const std::optional<RawAnswer> answer = ParseAnswer(client.received());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    const std::vector<hlx_service::HttpRequest> requests = front.handler().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/page?x=1");
}

// HTTP/1.0 has no chunked coding: a streamed answer goes out as it comes,
// without a length, and the close ends it, even when the client asked to
// keep the connection. The status line says HTTP/1.1, as servers do.
TEST(FrontCodingTest, StreamsToAnHttp10ClientWithoutChunks) {
    const std::string address = "127.0.26.2";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    for (const std::string connection : {"", "Connection: keep-alive\r\n"}) {
        SCOPED_TRACE(connection);
        RawClient client(address, front.port());
        ASSERT_TRUE(client.Send("GET /stream?pieces=3000 HTTP/1.0\r\n" + connection + "\r\n"));
        ASSERT_TRUE(client.ReadUntilClosed(10s));
        const auto [head, body] = SplitAtHeadEnd(client.received());
        EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << head;
        EXPECT_EQ(head.find("Transfer-Encoding"), std::string::npos) << head;
        EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
        EXPECT_NE(head.find("Connection: close\r\n"), std::string::npos) << head;
        EXPECT_EQ(body, Pieces(3000));
    }
    // An HTTP/1.1 client still gets chunks on a kept connection.
    RawClient client(address, front.port());
    ASSERT_TRUE(client.Send(GetRequest("/stream?pieces=2")));
    ASSERT_TRUE(client.ReadUntil("0\r\n\r\n", 5s)) << client.received();
    EXPECT_NE(client.received().find("Transfer-Encoding: chunked\r\n"), std::string::npos);
}

TEST(FrontCodingTest, ReadsAcceptEncoding) {
    const struct {
        const char* value;
        bool gzip;
    } cases[] = {
        {"gzip", true},
        {"gzip, deflate, br", true},
        {"br;q=1.0, GZIP;q=0.5", true},
        {"x-gzip", true},
        {"*", true},
        {" deflate , * ", true},
        {"gzip;q=0.001", true},
        {"", false},
        {"identity", false},
        {"deflate, br", false},
        {"gzip;q=0", false},
        {"gzip; q=0.000, deflate", false},
        {"*;q=0", false},
        {"gzip;q=0, *", false},  // named and refused: the star does not bring it back
        {"*, gzip;q=0", false},
        {"gzipped", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hlx_service::AcceptsGzip(c.value), c.gzip) << '"' << c.value << '"';
    }
}

// JSON and the page, whole or streamed, are gzip-coded for a client that
// takes gzip; others get them plain. Both learn that the answer varies by
// Accept-Encoding; an answer of another type is left alone.
TEST(FrontCodingTest, GzipsJsonForClientsThatTakeIt) {
    const std::string address = "127.0.26.3";
    RunningFront front(address);
    ASSERT_EQ(front.failure(), "");
    const std::string json = JsonItems(2000);
    const struct {
        const char* accept;
        bool coded;
    } clients[] = {{"gzip, deflate, br", true}, {"", false}, {"gzip;q=0, identity", false}};
    for (const auto& c : clients) {
        SCOPED_TRACE(c.accept);
        const std::string extra =
            *c.accept == '\0' ? "" : "Accept-Encoding: " + std::string(c.accept) + "\r\n";
        RawClient client(address, front.port());
        ASSERT_TRUE(client.Send("GET /json?items=2000 HTTP/1.1\r\nHost: r\r\n" + extra +
                                "Connection: close\r\n\r\n"));
        ASSERT_TRUE(client.ReadUntilClosed(5s));
        const std::optional<RawAnswer> answer = ParseAnswer(client.received());
        ASSERT_TRUE(answer) << client.received();
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(HeaderValue(*answer, "Vary"), "Accept-Encoding");
        if (c.coded) {
            EXPECT_EQ(HeaderValue(*answer, "Content-Encoding"), "gzip");
            EXPECT_LT(answer->body.size(), json.size() / 5);
            EXPECT_EQ(Gunzip(answer->body), json);
        } else {
            EXPECT_EQ(HeaderValue(*answer, "Content-Encoding"), "");
            EXPECT_EQ(answer->body, json);
        }
    }

    // Streamed: the chunks together are one gzip member, its pieces read on
    // the connection's thread or elsewhere (the coder's state carried over).
    for (const auto& [query, pieces] : {std::pair<const char*, int>{"", 20000},
                                        std::pair<const char*, int>{"&elsewhere=1", 300}}) {
        RawClient streamed(address, front.port());
        ASSERT_TRUE(streamed.Send("GET /stream?json=1&pieces=" + std::to_string(pieces) + query +
                                  " HTTP/1.1\r\nHost: r\r\nAccept-Encoding: gzip\r\n\r\n"));
        ASSERT_TRUE(streamed.ReadUntil("\r\n0\r\n\r\n", 10s)) << query;
        const auto [head, body] = SplitAtHeadEnd(streamed.received());
        EXPECT_NE(head.find("Content-Encoding: gzip\r\n"), std::string::npos) << head;
        EXPECT_NE(head.find("Vary: Accept-Encoding\r\n"), std::string::npos) << head;
        const std::optional<std::vector<std::string>> chunks = Chunks(body);
        ASSERT_TRUE(chunks);
        EXPECT_GT(chunks->size(), 1u);  // coded as it streams, not gathered first
        EXPECT_EQ(Gunzip(Joined(*chunks)), Pieces(pieces)) << query;
    }

    // Plain text is sent as it is.
    RawClient plain(address, front.port());
    ASSERT_TRUE(plain.Send(
        "GET /page HTTP/1.1\r\nHost: r\r\nAccept-Encoding: gzip\r\nConnection: close\r\n\r\n"));
    ASSERT_TRUE(plain.ReadUntilClosed(5s));
    const std::optional<RawAnswer> page = ParseAnswer(plain.received());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, TestHandler::kPage);
    EXPECT_EQ(HeaderValue(*page, "Content-Encoding"), "");
    EXPECT_EQ(HeaderValue(*page, "Vary"), "");
}

TEST(FrontCodingTest, GzipIsWholeForEmptyAndLargeTexts) {
    std::string large;
    for (int i = 0; large.size() < 3'000'000; ++i) {
        large += std::to_string(static_cast<long long>(i) * 7919 % 104729) + ",";
    }
    for (const std::string& text : {std::string(), std::string("x"), large}) {
        EXPECT_EQ(Gunzip(hlx_service::Gzip(text)), text);
    }
}

}  // namespace
