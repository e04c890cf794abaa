// PostJson against a recording socket server: the request on the wire and the
// status rule. Runs natively against libcurl and under Wine against wininet.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "core/service_core.h"
#include "net/http_transport.h"
#include "recording_server.h"

namespace {

using namespace std::chrono_literals;
using hlx_test::Answer;
using hlx_test::RecordingServer;

const HLX::ByteString kPath = "/api/shot/sdkshot";
const HLX::ByteString kJsonHeader = "Content-Type: application/json\r\n";

// A mode 0 core connected to `host` the way the upload worker connects it.
class Connected {
  public:
    explicit Connected(const HLX::ByteString& host)
        : core_(HLX::ServiceCore::kUploadMode),
          session_(HLX::http::OpenSession("CorvantisApp")),
          connection_(HLX::http::OpenConnection(session_, host)) {
        core_.internetHandle = session_;
        core_.connectionHandle = connection_;
    }
    ~Connected() {
        HLX::http::CloseHandle(connection_);
        HLX::http::CloseHandle(session_);
    }
    bool Post(const HLX::ByteString& headers, const HLX::ByteString& body) {
        return core_.PostJson(kPath, headers, body);
    }
    HLX::http::Handle session() const { return session_; }

  private:
    HLX::ServiceCore core_;
    HLX::http::Handle session_;
    HLX::http::Handle connection_;
};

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

TEST(PostJson, AnAnswerPastOneMebibyteIsNotAccepted) {
    // A 200 whose body runs past the limit is not read to its end.
    RecordingServer server("127.0.0.29", Answer{200, {std::string((1 << 20) + 4096, 'x')}});
    Connected connected("127.0.0.29");
    EXPECT_FALSE(connected.Post(kJsonHeader, "{}"));
    // Up to the limit it is read and judged by its status alone.
    server.SetAnswer(Answer{200, {std::string(1 << 20, 'x')}});
    Connected again("127.0.0.29");
    EXPECT_TRUE(again.Post(kJsonHeader, "{}"));
}

TEST(PostJson, NothingListeningGivesFalseQuickly) {
    const auto start = std::chrono::steady_clock::now();
    Connected connected("127.0.0.26");
    EXPECT_FALSE(connected.Post(kJsonHeader, "{}"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST(PostJson, NoConnectionGivesFalse) {
    HLX::ServiceCore core(HLX::ServiceCore::kUploadMode);
    EXPECT_FALSE(core.PostJson(kPath, kJsonHeader, "{}"));
}

}  // namespace
