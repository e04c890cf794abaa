// What only the libcurl backend does: host checks and bounded waits.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <clocale>
#include <string>

#include "core/service_core.h"
#include "net/http_transport_curl.h"
#include "recording_server.h"
#include "support/locale_guard.h"

namespace {

using namespace std::chrono_literals;

TEST(CurlTransport, AcceptsOnlyHostNamesAndAddressLiterals) {
    struct Case {
        const char* host;
        bool valid;
    };
    const Case cases[] = {
        {"localhost", true},  {"shots.example.net", true},
        {"127.0.0.2", true},  {"[::1]", true},
        {"my_host-1", true},  {"", false},
        {"::1", false},       {"[::1", false},
        {"[zz::1]", false},   {"host:8080", false},
        {"host/path", false}, {"user@host", false},
        {"a b", false},       {"host?x", false},
        {"..", false},        {"-host", false},
        {"host#frag", false}, {"ho\rst", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HLX::http::IsValidHost(c.host), c.valid) << '"' << c.host << '"';
    }
    EXPECT_FALSE(HLX::http::IsValidHost(HLX::ByteString("host\0.evil", 10)));
}

// A single-byte locale counts bytes above 0x7F as letters (0xE9 is "e" with
// an acute accent in Latin-1): the host check keeps to ASCII all the same.
TEST(CurlTransport, HostCheckKeepsToAsciiUnderASingleByteLocale) {
    const hlx_test::LocaleGuard guard;
    const char* name = nullptr;
    for (const char* candidate : {"de_DE.ISO-8859-1", "de_DE.iso88591"}) {
        if (std::setlocale(LC_ALL, candidate) != nullptr) {
            name = candidate;
            break;
        }
    }
    ASSERT_NE(name, nullptr) << "no Latin-1 locale: scripts/lib/deps.sh generates de_DE.ISO-8859-1";
    int letters = 0;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        if (std::isalnum(byte) == 0) {
            continue;
        }
        ++letters;
        const std::string host = "caf" + std::string(1, static_cast<char>(byte)) + ".test";
        EXPECT_FALSE(HLX::http::IsValidHost(host)) << name << ": byte " << byte;
    }
    EXPECT_GT(letters, 60) << name << " counts no letters above 0x7F";
    EXPECT_TRUE(HLX::http::IsValidHost("cafe.test"));
}

TEST(CurlTransport, RefusedHostSendsNothing) {
    hlx_test::RecordingServer server("127.0.0.27", hlx_test::Answer{});
    HLX::ServiceCore core(HLX::ServiceCore::kUploadMode);
    const HLX::http::Handle session = HLX::http::OpenSession("CorvantisApp");
    const HLX::http::Handle connection = HLX::http::OpenConnection(session, "127.0.0.27/x?");
    core.connectionHandle = connection;
    EXPECT_FALSE(core.PostJson("/api/shot/sdkshot", "", "{}"));
    EXPECT_FALSE(server.WaitForRequests(1, 300ms));
    HLX::http::CloseHandle(connection);
    HLX::http::CloseHandle(session);
}

TEST(CurlTransport, GivesUpOnAServerThatNeverAnswers) {
    hlx_test::Answer silent;
    silent.never = true;
    hlx_test::RecordingServer server("127.0.0.28", silent);
    HLX::ServiceCore core(HLX::ServiceCore::kUploadMode);
    core.exchangeBound = 1000ms;
    const HLX::http::Handle session = HLX::http::OpenSession("CorvantisApp");
    const HLX::http::Handle connection = HLX::http::OpenConnection(session, "127.0.0.28");
    core.connectionHandle = connection;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(core.PostJson("/api/shot/sdkshot", "", "{}"));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 10s);
    HLX::http::CloseHandle(connection);
    HLX::http::CloseHandle(session);
}

}  // namespace
