// The libcurl backend follows the platform's proxy settings, the environment's
// http_proxy and no_proxy. A program of its own: it changes its environment,
// which libcurl reads when each transfer sets up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "connected_core.h"
#include "environment.h"
#include "recording_server.h"

namespace {

using namespace std::chrono_literals;

// Sets or removes one variable and puts back what was there at the end.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        hlx_test::SetEnvironment(name, value);
    }
    ~ScopedVariable() { hlx_test::SetEnvironment(name_, old_.value_or("")); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

constexpr char kProxy[] = "127.0.0.29";
constexpr char kOrigin[] = "127.0.0.30";

struct ProxyCase {
    const char* name;
    const char* host;  // the configured shot server
    const char* noProxy;
    bool accepted;
    const char* proxyLine;   // request line the proxy gets, or null for none
    const char* originLine;  // request line the origin server gets, or null for none
};

void PrintTo(const ProxyCase& c, std::ostream* out) {
    *out << c.name;
}

class PostThroughProxy : public testing::TestWithParam<ProxyCase> {};

TEST_P(PostThroughProxy, GoesWhereTheEnvironmentSends) {
    const ProxyCase& c = GetParam();
    hlx_test::RecordingServer proxy(kProxy, hlx_test::Answer{200, {"ok"}});
    hlx_test::RecordingServer origin(kOrigin, hlx_test::Answer{200, {"ok"}});
    // Only these settings count, whatever the machine running the test has.
    const ScopedVariable http("http_proxy", std::string("http://") + kProxy + ":80");
    const ScopedVariable all("all_proxy", "");
    const ScopedVariable allUpper("ALL_PROXY", "");
    const ScopedVariable no("no_proxy", c.noProxy);
    const ScopedVariable noUpper("NO_PROXY", "");

    const HLX::ByteString body = "{\"ShotType\":\"Shot\"}";
    hlx_test::Connected connected(c.host, 10s);
    EXPECT_EQ(connected.Post("Content-Type: application/json\r\n", body), c.accepted);

    const auto check = [&](const hlx_test::RecordingServer& server, const char* line,
                           const char* which) {
        const std::vector<hlx_test::Request> arrived = server.Arrivals();
        if (line == nullptr) {
            EXPECT_TRUE(arrived.empty()) << which << " got " << arrived.front().head;
            return;
        }
        ASSERT_EQ(arrived.size(), 1u) << which;
        EXPECT_EQ(hlx_test::RequestLine(arrived[0].head), line) << which;
        const auto headers = hlx_test::HeaderLines(arrived[0].head);
        EXPECT_NE(std::find(headers.begin(), headers.end(), std::string("Host: ") + c.host),
                  headers.end())
            << which << ":\n"
            << arrived[0].head;
        EXPECT_EQ(arrived[0].body, body) << which;
    };
    check(proxy, c.proxyLine, "the proxy");
    check(origin, c.originLine, "the origin server");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PostThroughProxy,
    testing::Values(
        // A name only the proxy could resolve: the absolute URI proves the way.
        ProxyCase{"proxied", "shots.range.test", "", true,
                  "POST http://shots.range.test/api/shot/sdkshot HTTP/1.1", nullptr},
        ProxyCase{"proxied_address", kOrigin, "", true,
                  "POST http://127.0.0.30/api/shot/sdkshot HTTP/1.1", nullptr},
        ProxyCase{"no_proxy_names_host", kOrigin, kOrigin, true, nullptr,
                  "POST /api/shot/sdkshot HTTP/1.1"},
        ProxyCase{"no_proxy_other_host", "shots.range.test", "shots.other.test", true,
                  "POST http://shots.range.test/api/shot/sdkshot HTTP/1.1", nullptr},
        // The host check comes first: a proxy never gets what it refuses.
        ProxyCase{"refused_host", "127.0.0.30/x?", "", false, nullptr, nullptr}),
    [](const testing::TestParamInfo<ProxyCase>& p) { return std::string(p.param.name); });

}  // namespace
