// The service's live page as a browser shows it: headless Chromium loads the
// page from a service on a loopback address of its own, lets the page's own
// requests to the read API finish and dumps the DOM.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/beast_client.h"
#include "service/headless_chromium.h"
#include "service/piped_process.h"
#include "service/shot_messages.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using shot_messages::Replaced;

constexpr char kAddress[] = "127.0.0.197";
constexpr char kUrl[] = "http://127.0.0.197/";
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

// The card with this data-id: "<article ..." up to the next one.
std::string Card(const std::string& dom, const std::string& id) {
    const auto at = dom.find("data-id=\"" + id + "\"");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no card " << id;
        return {};
    }
    const auto start = dom.rfind("<article", at);
    const auto next = dom.find("<article", at);
    return dom.substr(start, next == std::string::npos ? std::string::npos : next - start);
}

TEST(ServicePage, ShowsShotsAndRefusalsFromTheStoreAndNoMarkupOrTokenFromThem) {
    const fs::path dir =
        fs::temp_directory_path() / ("shot-service-page-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "bays.csv") << "LM2-000777,<b>Bay 7</b>\n";
    PipedProcess service(HLX_SHOT_SERVICE,
                         {"--address", kAddress, "--port", "80", "--database",
                          "sqlite::memory:", "--bays", (dir / "bays.csv").string()});
    ASSERT_TRUE(service.WaitForLine(std::string("open ") + kUrl, 10s)) << service.output();
    // A connection per request: none lies idle past the service's limit
    // while the browser runs.
    BeastClient client(kAddress, 80, 10s, BeastClient::Connections::kOnePerRequest);
    const auto post = [&client](const std::string& body) {
        const auto answer = client.PostJson(kPath, body);
        EXPECT_TRUE(answer) << "the service did not answer: " << client.error_message();
    };

    post(shot_messages::kFullShot);  // carries the token "tok-7"
    post(shot_messages::kPutt);
    post(Replaced(shot_messages::kBallOnly, "\"Shot\"}", "\"Drive\"}"));
    post(Replaced(shot_messages::kFullShot, "LM2-000123", kSerial));
    post(Replaced(shot_messages::kBallOnly, "LM2-000123", "LM2-\xe9"));  // a code page's byte

    // The store commits refusals after their answers: wait until both are in.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    const auto refusals = [&client] {
        const auto answer = client.Get("/api/rejections");
        return answer ? Count(answer->body, "\"status\":400") : 0u;
    };
    while (refusals() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    const std::string first = RunChromium({"--dump-dom", kUrl});
    EXPECT_EQ(Count(first, "<article class=\"card message "), 5u) << first;
    // Values with their units, the putt's distances, what became of each.
    const std::string shot = Card(first, "shot-1");
    EXPECT_EQ(shot.rfind("<article class=\"card message shot\"", 0), 0u) << shot;
    for (const char* shown : {"67.06 m/s", "150.0 mph", "3000 rpm", "-2.50\u00b0", "1.50", "stored",
                              "LM-2 \u00b7 LM2-000123", "hardware HW-B", "from 127.0.0.1"}) {
        EXPECT_NE(shot.find(shown), std::string::npos) << shown;
    }
    const std::string putt = Card(first, "shot-2");
    EXPECT_EQ(putt.rfind("<article class=\"card message putt\"", 0), 0u) << putt;
    for (const char* shown : {"2.24 m/s", "5.0 mph", "1.234 m", "3.400 m", "120.0 mm"}) {
        EXPECT_NE(putt.find(shown), std::string::npos) << shown;
    }
    // The refusals: their reasons in red, the answer given, the body as it came.
    const std::string drive = Card(first, "rejection-1");
    EXPECT_EQ(drive.rfind("<article class=\"card message rejected\"", 0), 0u) << drive;
    EXPECT_NE(drive.find("<ul class=\"reasons\"><li>\"ShotType\" is \"Drive\", neither \"Shot\" "
                         "nor \"Putt\"</li></ul>"),
              std::string::npos)
        << drive;
    EXPECT_NE(drive.find("answered 400"), std::string::npos);
    EXPECT_NE(drive.find("<pre class=\"body\">{\"SDKValidationToken\":\"\",\n"), std::string::npos);
    const std::string code_page = Card(first, "rejection-2");
    EXPECT_NE(code_page.find("ill-formed UTF-8 byte"), std::string::npos) << code_page;
    EXPECT_NE(code_page.find("\"LM2-\xef\xbf\xbd\""), std::string::npos) << code_page;
    // The serial as text; nothing of it ran.
    EXPECT_EQ(Count(Card(first, "shot-3"), kSerialAsText), 1u) << Card(first, "shot-3");
    EXPECT_EQ(first.find("<img"), std::string::npos);
    EXPECT_EQ(first.find("injected'</script>"), std::string::npos);
    EXPECT_NE(first.find("<title>shot-service</title>"), std::string::npos);
    EXPECT_EQ(first.find("tok-7"), std::string::npos);
    // The charts: ball and club speed of the three shots, their launch.
    EXPECT_EQ(Count(Chart(first, "speed-chart"), "<circle"), 6u);
    EXPECT_EQ(Count(Chart(first, "speed-chart"), "<polyline"), 2u);
    EXPECT_EQ(Count(Chart(first, "launch-chart"), "<circle"), 3u);
    EXPECT_NE(first.find("<b id=\"count-shots\">2</b>"), std::string::npos);
    EXPECT_NE(first.find("<b id=\"count-putts\">1</b>"), std::string::npos);
    EXPECT_NE(first.find("<b id=\"count-rejected\">2</b>"), std::string::npos);

    // A shot from a mapped bay, and a repeat, which the charts leave out.
    post(Replaced(Replaced(shot_messages::kFullShot, "LM2-000123", "LM2-000777"), "67.056000",
                  "70.000000"));
    post(shot_messages::kPutt);
    const std::string second = RunChromium({"--dump-dom", kUrl});
    EXPECT_EQ(Count(second, "<article class=\"card message "), 7u) << second;
    const std::string bay = Card(second, "shot-4");
    EXPECT_NE(bay.find("70.00 m/s"), std::string::npos);
    EXPECT_NE(bay.find("<span class=\"bay\">&lt;b&gt;Bay 7&lt;/b&gt;</span>"), std::string::npos)
        << bay;
    const std::string repeat = Card(second, "shot-5");
    EXPECT_EQ(repeat.rfind("<article class=\"card message putt repeat\"", 0), 0u) << repeat;
    EXPECT_NE(repeat.find("repeat of #2"), std::string::npos);
    EXPECT_EQ(Count(Chart(second, "speed-chart"), "<circle"), 8u);
    EXPECT_NE(second.find("<b id=\"count-putts\">1</b>"), std::string::npos);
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

    EXPECT_EQ(service.Stop(SIGTERM, 10s), 0) << service.output();
    fs::remove_all(dir);
}

}  // namespace
