// range-pictures FOLDER: the documentation's pictures of the range page,
// taken from a range as staff see it (shot_seed::MakeRangeDay) in headless
// Chromium: the overview and a bay's session, on a desktop and on a phone,
// written as PNG files into FOLDER. It fails, writing nothing more, when a
// view does not show what the day holds or a phone would scroll sideways.
// The service listens where a range's would, http://127.0.0.1/, which the
// page's header shows: scripts/pictures.sh runs it in a network namespace
// of its own, where that is free, and writes into docs/.
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "service/beast_client.h"
#include "service/browser_session.h"
#include "service/local_zone.h"
#include "service/piped_process.h"
#include "service/range_day.h"
#include "service/temp_folder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

constexpr auto kViewBound = 60s;
constexpr char kAddress[] = "127.0.0.1";
constexpr char kUrl[] = "http://127.0.0.1/";

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The service on the day's store.
class RangeService {
  public:
    RangeService(const shot_seed::RangeDay& day, const TempFolder& folder) {
        const fs::path database = folder.path() / "shots.db";
        shot_seed::SeedStore(database.string(), day.shots);
        const fs::path bays = folder.path() / "bays.csv";
        std::ofstream(bays) << day.bays_file;
        process_.emplace(
            HLX_SHOT_SERVICE,
            std::vector<std::string>{"--address", kAddress, "--port", "80", "--database",
                                     "sqlite:" + database.string(), "--bays", bays.string()},
            true);
        if (!process_->WaitForLine(std::string("open ") + kUrl, 30s)) {
            throw std::runtime_error("shot-service did not start:\n" + process_->output());
        }
    }

    ~RangeService() { process_->Stop(SIGTERM, 10s); }
    RangeService(const RangeService&) = delete;
    RangeService& operator=(const RangeService&) = delete;

    // Reads what the service logged meanwhile, so that it never blocks on a
    // full pipe.
    void DrainLog() { process_->WaitForLine("\x01", 1ms); }

  private:
    std::optional<PipedProcess> process_;
};

class Pictures {
  public:
    Pictures(const shot_seed::RangeDay& day, RangeService& service, fs::path folder)
        : day_(day), service_(service), folder_(std::move(folder)) {}

    // The overview and the pictured bay's session at the width given.
    void Take(int width, int height, bool phone) {
        BrowserSession browser(HLX_CHROMIUM, width, height, phone);
        // Metres and m/s, the units of the messages.
        browser.SetLanguage("en-GB");
        browser.Navigate(kUrl);
        Wait(browser,
             "document.body.dataset.view === 'overview' && document.querySelectorAll("
             "'#tiles a.tile').length === " +
                 std::to_string(day_.tiles.size()) +
                 " && document.querySelectorAll('#refusals article').length === " +
                 std::to_string(day_.refused.size()));
        const json shown = browser.Evaluate(
            "Array.from(document.querySelectorAll('#tiles a.tile .label')).map((l) => "
            "l.textContent)");
        if (shown != json(day_.tiles)) {
            throw std::runtime_error("the overview shows " + shown.dump() + ", not the day's " +
                                     json(day_.tiles).dump());
        }
        Save(browser, width, phone ? "service-phone-overview.png" : "service-overview.png");

        // The bay's latest session, every shot in the table and the charts.
        browser.Navigate(kUrl + std::string("#bay=") + Escaped(day_.featured_bay));
        const std::string rows = std::to_string(day_.featured_shots + day_.featured_putts);
        Wait(browser,
             "document.body.dataset.view === 'bay' && document.querySelectorAll('#shot-table "
             "tbody tr').length === " +
                 rows + " && document.querySelectorAll('#landing-chart .point').length === " +
                 std::to_string(day_.featured_shots) +
                 " && document.querySelectorAll('#putt-chart .point').length === " +
                 std::to_string(day_.featured_putts) +
                 " && document.querySelectorAll('#trajectory-side path.picked').length === 1");
        if (!phone) {
            // A driver picked: the session ends with them, newest first.
            const std::string id = browser.Evaluate(
                "document.querySelector('#shot-table tbody tr:nth-child(4)').dataset.id");
            browser.Evaluate(
                "document.querySelector('#shot-table tbody tr:nth-child(4) td').click()");
            Wait(browser,
                 "document.getElementById('trajectory-side').dataset.picked === '" + id + "'");
        }
        Save(browser, width, phone ? "service-phone-bay.png" : "service-page.png");
    }

  private:
    void Wait(BrowserSession& browser, const std::string& condition) {
        service_.DrainLog();
        if (!browser.WaitFor(condition, kViewBound)) {
            throw std::runtime_error("the page did not show, within 60 s: " + condition + "\n" +
                                     browser.last_error());
        }
        service_.DrainLog();
    }

    void Save(BrowserSession& browser, int width, const char* name) {
        const int wide = browser.Evaluate("document.documentElement.scrollWidth");
        if (wide > width) {
            throw std::runtime_error(std::string(name) + ": the page is " + std::to_string(wide) +
                                     " px wide, more than the screen's " + std::to_string(width));
        }
        const fs::path path = folder_ / name;
        browser.Screenshot(path.string());
        std::printf("wrote %s\n", path.string().c_str());
    }

    // A label as the page's fragment spells it.
    static std::string Escaped(const std::string& text) {
        std::string escaped;
        for (const char c : text) {
            escaped += c == ' ' ? std::string("%20") : std::string(1, c);
        }
        return escaped;
    }

    const shot_seed::RangeDay& day_;
    RangeService& service_;
    const fs::path folder_;
};

void TakePictures(const fs::path& folder) {
    const std::int64_t now = NowMs();
    const shot_seed::RangeDay day = shot_seed::MakeRangeDay(now);
    // Mid-afternoon on the browser's clock, which it reads as it starts.
    setenv("TZ", ZoneAtHour(now, 15).name.c_str(), 1);
    const TempFolder work("hlx-range-pictures");
    RangeService service(day, work);
    BeastClient client(kAddress, 80, 10s, BeastClient::Connections::kOnePerRequest);
    for (const std::string& body : day.refused) {
        const auto answer = client.PostJson("/api/shot/sdkshot", body);
        if (!answer || answer->status != 400) {
            throw std::runtime_error(
                "a message meant to be refused was answered " +
                (answer ? std::to_string(answer->status) : client.error_message()));
        }
    }
    fs::create_directories(folder);
    Pictures pictures(day, service, folder);
    pictures.Take(1280, 900, false);
    pictures.Take(390, 844, true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: range-pictures FOLDER\n");
        return 2;
    }
    try {
        TakePictures(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "range-pictures: %s\n", error.what());
        return 1;
    }
    return 0;
}
