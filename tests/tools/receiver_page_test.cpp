// The receiver's live page as a browser shows it: headless Chromium loads the
// page from a receiver on a loopback address of its own, lets the page's own
// requests finish and dumps the DOM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "headless_chromium.h"
#include "piped_process.h"
#include "service/shot_messages.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using shot_messages::Replaced;

constexpr char kAddress[] = "127.0.0.111";
constexpr char kUrl[] = "http://127.0.0.111/";
constexpr char kPath[] = "/api/shot/sdkshot";

// Would run, or be markup, if the page put device texts in as HTML.
constexpr char kSerial[] =
    "LM2-<script>document.title='injected'</script><img src=x onerror=document.title='injected'>";
constexpr char kSerialAsText[] =
    "LM2-&lt;script&gt;document.title='injected'&lt;/script&gt;&lt;img src=x "
    "onerror=document.title='injected'&gt;";

std::string RunChromium(std::vector<std::string> args) {
    return headless_chromium::Run(HLX_CHROMIUM, std::move(args));
}

using headless_chromium::Chart;
using headless_chromium::Count;

// The messages' cards, newest first: "<article ..." up to the next one.
std::vector<std::string> Cards(const std::string& dom) {
    std::vector<std::string> cards;
    const std::string open = "<article class=\"card message ";
    for (auto at = dom.find(open); at != std::string::npos;) {
        const auto next = dom.find(open, at + 1);
        cards.push_back(dom.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return cards;
}

TEST(ReceiverPage, ShowsEachMessageAsItArrivesAndNoMarkupOrTokenFromIt) {
    PipedProcess receiver(HLX_SHOT_RECEIVER, {"--address", kAddress, "--port", "80"});
    ASSERT_TRUE(receiver.WaitForLine(std::string("open ") + kUrl, 10s)) << receiver.output();
    httplib::Client client(kAddress, 80);
    client.set_connection_timeout(5s);
    client.set_read_timeout(10s);
    const auto post = [&client](const std::string& body) {
        const auto answer = client.Post(kPath, body, "application/json");
        EXPECT_TRUE(answer) << "the receiver did not answer";
    };

    post(shot_messages::kFullShot);  // carries the token "tok-7"
    post(shot_messages::kPutt);
    post(Replaced(shot_messages::kBallOnly, "\"Shot\"}", "\"Drive\"}"));
    post(Replaced(shot_messages::kFullShot, "LM2-000123", kSerial));
    post(Replaced(shot_messages::kBallOnly, "LM2-000123", "LM2-\xe9"));  // a code page's byte

    const std::string first = RunChromium({"--dump-dom", kUrl});
    const std::vector<std::string> cards = Cards(first);
    ASSERT_EQ(cards.size(), 5u) << first;
    const char* const kinds[] = {"rejected", "shot", "rejected", "putt", "shot"};
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cards[i].rfind(std::string("<article class=\"card message ") + kinds[i] +
                                     "\" data-id=\"" + std::to_string(5 - i) + "\">",
                                 0),
                  0u);
    }
    // Values with their units, the putt's distances, the answers.
    const std::string& shot = cards[4];
    for (const char* shown : {"67.06 m/s", "150.0 mph", "3000 rpm", "-2.50\u00b0", "1.50",
                              "answered 200", "LM-2 \u00b7 LM2-000123", "hardware HW-B"}) {
        EXPECT_NE(shot.find(shown), std::string::npos) << shown;
    }
    for (const char* shown : {"2.24 m/s", "5.0 mph", "1.234 m", "3.400 m", "120.0 mm"}) {
        EXPECT_NE(cards[3].find(shown), std::string::npos) << shown;
    }
    // The rejections: their reasons in red, the body as it came.
    EXPECT_NE(
        cards[2].find("<ul class=\"reasons\"><li>\"ShotType\" is \"Drive\", neither \"Shot\" nor "
                      "\"Putt\"</li></ul>"),
        std::string::npos)
        << cards[2];
    EXPECT_NE(cards[2].find("<pre class=\"body\">{\"SDKValidationToken\":\"\",\n"),
              std::string::npos);
    EXPECT_NE(cards[0].find("ill-formed UTF-8 byte"), std::string::npos) << cards[0];
    EXPECT_NE(cards[0].find("\"LM2-\xef\xbf\xbd\""), std::string::npos) << cards[0];
    // The serial as text, in the header and the body; nothing of it ran.
    EXPECT_EQ(Count(cards[1], kSerialAsText), 2u) << cards[1];
    EXPECT_EQ(first.find("<img"), std::string::npos);
    EXPECT_EQ(first.find("injected'</script>"), std::string::npos);
    EXPECT_NE(first.find("<title>shot-receiver</title>"), std::string::npos);
    // The token nowhere, its place marked.
    EXPECT_EQ(first.find("tok-7"), std::string::npos);
    EXPECT_NE(shot.find("token (redacted)"), std::string::npos);
    // The charts: ball and club speed of the three valid messages, their launch.
    EXPECT_EQ(Count(Chart(first, "speed-chart"), "<circle"), 6u);
    EXPECT_EQ(Count(Chart(first, "speed-chart"), "<polyline"), 2u);
    EXPECT_EQ(Count(Chart(first, "launch-chart"), "<circle"), 3u);
    EXPECT_NE(first.find("<b id=\"count-rejected\">2</b>"), std::string::npos);

    post(Replaced(Replaced(shot_messages::kFullShot, "LM2-000123", "LM2-000777"), "67.056000",
                  "70.000000"));
    const std::string second = RunChromium({"--dump-dom", kUrl});
    const std::vector<std::string> now = Cards(second);
    ASSERT_EQ(now.size(), 6u) << second;
    EXPECT_EQ(now[0].rfind("<article class=\"card message shot\" data-id=\"6\">", 0), 0u);
    EXPECT_NE(now[0].find("LM2-000777"), std::string::npos);
    EXPECT_NE(now[0].find("70.00 m/s"), std::string::npos);
    EXPECT_EQ(Count(Chart(second, "speed-chart"), "<circle"), 8u);
    EXPECT_EQ(second.find("tok-7"), std::string::npos);

    // For a person to look at: the page as it stands now.
    fs::remove(HLX_PAGE_SCREENSHOT);
    RunChromium(
        {"--window-size=1280,1500", std::string("--screenshot=") + HLX_PAGE_SCREENSHOT, kUrl});
    std::ifstream png(HLX_PAGE_SCREENSHOT, std::ios::binary);
    const std::string image{std::istreambuf_iterator<char>(png), std::istreambuf_iterator<char>()};
    EXPECT_EQ(image.rfind("\x89PNG\r\n\x1a\n", 0), 0u)
        << "no screenshot at " << HLX_PAGE_SCREENSHOT;
    EXPECT_GT(image.size(), 20000u);

    EXPECT_EQ(receiver.Stop(SIGTERM, 10s), 0) << receiver.output();
}

}  // namespace
