// PostJson against a recording socket server: the request on the wire and the
// status rule. Runs natively against libcurl and under Wine against wininet.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "connected_core.h"
#include "core/service_core.h"
#include "net/http_transport.h"
#include "recording_server.h"
#include "wine_detect.h"

namespace {

using namespace std::chrono_literals;
using hlx_test::Answer;
using hlx_test::RecordingServer;

using hlx_test::Connected;
const HLX::ByteString kJsonHeader = "Content-Type: application/json\r\n";

std::vector<std::string> HeadersNamed(const std::string& head, const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& line : hlx_test::HeaderLines(head)) {
        std::string lower = line.substr(0, line.find(':'));
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower == name) {
            found.push_back(line);
        }
    }
    return found;
}

struct WireCase {
    const char* name;
    const char* address;
    HLX::ByteString headers;
    std::vector<std::string> expectedHeaderLines;  // each present exactly once
    const char* expect;                            // the one Expect line
};

class PostJsonWire : public testing::TestWithParam<WireCase> {};

TEST_P(PostJsonWire, SendsTheRequestAsTheServiceExpectsIt) {
    const WireCase& c = GetParam();
    RecordingServer server(c.address, Answer{200, {"ok"}});
    const HLX::ByteString body("{\"Company\":\"A\0B\",\n\"ShotType\":\"Shot\"}", 36);
    Connected connected(c.address);
    EXPECT_TRUE(connected.Post(c.headers, body));

    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const hlx_test::Request& r = requests[0];
    EXPECT_EQ(hlx_test::RequestLine(r.head), "POST /api/shot/sdkshot HTTP/1.1");
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(HeadersNamed(r.head, "content-length"),
              std::vector<std::string>{"Content-Length: 36"});
    EXPECT_EQ(HeadersNamed(r.head, "user-agent"),
              std::vector<std::string>{"User-Agent: CorvantisApp"});
    EXPECT_EQ(HeadersNamed(r.head, "host"),
              std::vector<std::string>{std::string("Host: ") + c.address});
    EXPECT_EQ(HeadersNamed(r.head, "expect"), std::vector<std::string>{c.expect});
    for (const std::string& line : c.expectedHeaderLines) {
        const auto all = hlx_test::HeaderLines(r.head);
        EXPECT_EQ(std::count(all.begin(), all.end(), line), 1) << line << "\n" << r.head;
    }
}

INSTANTIATE_TEST_SUITE_P(
    HeaderBlocks, PostJsonWire,
    testing::Values(WireCase{"json_block",
                             "127.0.0.21",
                             kJsonHeader,
                             {"Content-Type: application/json"},
                             "Expect: 100-continue"},
                    WireCase{"empty_block", "127.0.0.22", "", {}, "Expect: 100-continue"},
                    WireCase{
                        "block_with_expect",
                        "127.0.0.23",
                        "Content-Type: application/json\r\nExpect: 100-continue\r\nX-Bay: 10\r\n",
                        {"Content-Type: application/json", "X-Bay: 10"},
                        "Expect: 100-continue"}),
    [](const testing::TestParamInfo<WireCase>& p) { return std::string(p.param.name); });

struct StatusCase {
    int status;
    bool accepted;
};

TEST(PostJson, OnlyStatus200IsAccepted) {
    const StatusCase cases[] = {
        {200, true}, {201, false}, {204, false}, {400, false}, {500, false}};
    RecordingServer server("127.0.0.24", Answer{});
    std::size_t count = 0;
    for (const StatusCase& c : cases) {
        // 204 carries no body; the others answer with a short one.
        server.SetAnswer(Answer{c.status, c.status == 204 ? std::vector<std::string>{}
                                                          : std::vector<std::string>{"answer"}});
        Connected connected("127.0.0.24");
        EXPECT_EQ(connected.Post(kJsonHeader, "{}"), c.accepted) << c.status;
        EXPECT_TRUE(server.WaitForRequests(++count, 5s)) << c.status;
    }
}

TEST(PostJson, ReadsABodySentInPiecesToItsEnd) {
    RecordingServer server(
        "127.0.0.25", Answer{200, {std::string(3000, 'a'), std::string(9000, 'b'), "end"}, 300ms});
    Connected connected("127.0.0.25");
    EXPECT_TRUE(connected.Post(kJsonHeader, "{}"));
    const auto returned = std::chrono::steady_clock::now();
    // The server records the request once its last piece is out.
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_GE(returned, requests[0].answered);
}

// Both backends must agree on every row: the status alone decides, once the
// answer's head has arrived, whatever follows it; and every exchange ends by
// its bound.
struct EndingCase {
    const char* name;
    const char* address;
    Answer answer;
    bool accepted;
};

Answer Shaped(int status, std::vector<std::string> pieces, Answer::Form form,
              std::chrono::milliseconds pause = 0ms) {
    Answer answer{status, std::move(pieces), pause};
    answer.form = form;
    return answer;
}

TEST(PostJson, TheStatusDecidesWhateverFollowsIt) {
    using Form = Answer::Form;
    constexpr auto kBound = 1500ms;
    const EndingCase cases[] = {
        {"200 short", "127.0.0.130", Shaped(200, {"ok"}, Form::kWhole), true},
        {"200 with a 2 MiB body", "127.0.0.131",
         Shaped(200, {std::string(std::size_t{2} << 20, 'x')}, Form::kWhole), true},
        {"200 then reset", "127.0.0.132",
         Shaped(200, {"part", "never sent"}, Form::kResetAfterHead), true},
        {"200 then silence", "127.0.0.133",
         Shaped(200, {"part", "never sent"}, Form::kSilentAfterHead), true},
        {"500", "127.0.0.134", Shaped(500, {"error"}, Form::kWhole), false},
        {"reset before the status line", "127.0.0.135", Shaped(200, {"ok"}, Form::kResetBeforeHead),
         false},
        {"no answer at all", "127.0.0.137", Answer{200, {}, 0ms, true}, false},
        // One byte every 40 ms: the body is not over by the bound.
        {"200 then the body one byte at a time", "127.0.0.138",
         Shaped(200, {std::string(200, 'b')}, Form::kTrickleBody, 40ms), true},
        // One byte every 50 ms: the head is not whole by the bound.
        {"200 head one byte at a time", "127.0.0.136", Shaped(200, {"ok"}, Form::kTrickle, 50ms),
         false},
    };
    for (const EndingCase& c : cases) {
        RecordingServer server(c.address, c.answer);
        Connected connected(c.address, kBound);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(connected.Post(kJsonHeader, "{}"), c.accepted) << c.name;
        const auto took = std::chrono::steady_clock::now() - start;
        // Wine's wininet only drops a reference when the deadline closes the
        // handle, so a head trickled faster than the receive time-out runs on
        // there until it is whole; Windows ends the blocked call.
        if (!(hlx_test::RunningUnderWine() && c.answer.form == Answer::Form::kTrickle &&
              !c.accepted)) {
            // A little slack past the bound for a loaded machine.
            EXPECT_LT(took, kBound + 2s) << c.name;
        }
        EXPECT_TRUE(server.WaitForArrivals(1, 1s)) << c.name;
    }
}

TEST(PostJson, NothingListeningGivesFalseQuickly) {
    const auto start = std::chrono::steady_clock::now();
    Connected connected("127.0.0.26");
    EXPECT_FALSE(connected.Post(kJsonHeader, "{}"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST(PostJson, NoConnectionGivesFalse) {
    HLX::ServiceCore core(HLX::ServiceCore::kUploadMode);
    EXPECT_FALSE(core.PostJson(hlx_test::kShotPath, kJsonHeader, "{}"));
}

}  // namespace
