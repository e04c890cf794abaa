// The range page as people use it, in headless Chromium driven over the
// DevTools protocol: a store seeded with a morning at three bays, a putt
// session and a device whose serial is markup; the overview's tiles, a bay's
// session with its figures, table and charts, picking a row or a point, the
// CSV link, where the landing chart puts each shot, a picked shot's
// trajectory, the units and their switch, an earlier session, and a shot
// posted while the page is open.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "service/beast_client.h"
#include "service/browser_session.h"
#include "service/local_zone.h"
#include "service/piped_process.h"
#include "service/shot_messages.h"
#include "service/shot_seed.h"
#include "service/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using shot_messages::Replaced;
using shot_seed::Club;
using shot_seed::SeedShot;

constexpr char kAddress[] = "127.0.0.197";
constexpr char kUrl[] = "http://127.0.0.197/";
constexpr std::int64_t kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute;

// Would run, or be markup, if the page put device texts in as HTML.
constexpr char kSerial[] =
    "LM2-<script>window.injected=1</script><img src=x onerror=window.injected=1>";

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A session of `count` shots (or putts) at one bay, `apart` apart, the last
// at `last`, full shots with one club; values drawn from fixed seeds.
std::vector<SeedShot> Session(const std::string& serial, const std::optional<std::string>& bay,
                              int count, std::int64_t last, std::int64_t apart, bool putt,
                              unsigned seed, Club club = Club::kSevenIron) {
    std::mt19937 random(seed);
    const auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    std::vector<SeedShot> shots;
    for (int i = 0; i < count; ++i) {
        SeedShot shot;
        shot.received_ms = last - (count - 1 - i) * apart;
        shot.serial = serial;
        shot.bay = bay;
        shot.putt = putt;
        if (putt) {
            shot.values = {{"BallSpeed_MS", uniform(1.0, 4.0)},
                           {"FlightTotalDistance_M", uniform(0.5, 9.0)}};
        } else {
            shot.values = shot_seed::SwingValues(random, club, uniform(-1.0, 1.0));
        }
        shots.push_back(std::move(shot));
    }
    return shots;
}

// The mean and population standard deviation of one value over shots, as
// the message carries it (six decimals).
std::pair<double, double> MeanAndSpread(const std::vector<SeedShot>& shots,
                                        const std::string& key) {
    std::vector<double> values;
    for (const SeedShot& shot : shots) {
        for (const auto& [name, value] : shot.values) {
            if (name == key) {
                char text[64];
                std::snprintf(text, sizeof text, "%f", value);
                values.push_back(std::stod(text));
            }
        }
    }
    double sum = 0;
    for (const double v : values)
        sum += v;
    const double mean = sum / static_cast<double>(values.size());
    double squares = 0;
    for (const double v : values)
        squares += (v - mean) * (v - mean);
    return {mean, std::sqrt(squares / static_cast<double>(values.size()))};
}

// The number a shown figure starts with ("61.46 m/s", "± 4.70 m/s").
double Leading(const std::string& text) {
    const auto at = text.find_first_of("-0123456789");
    return at == std::string::npos ? NAN : std::stod(text.substr(at));
}

// An offline figure as a signed number: "4.2 m R" is 4.2, "4.2 m L" -4.2.
double Offline(const std::string& text) {
    const double size = Leading(text);
    return text.size() > 2 && text.substr(text.size() - 2) == " L" ? -size : size;
}

std::string Printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The straight line through points, least squares, and how far the farthest
// point lies from it.
struct Line {
    double offset = 0, slope = 0, worst = INFINITY;
};

Line FitLine(const std::vector<double>& xs, const std::vector<double>& ys) {
    const auto n = static_cast<double>(xs.size());
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        mx += xs[i] / n;
        my += ys[i] / n;
    }
    double sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        sxx += (xs[i] - mx) * (xs[i] - mx);
        sxy += (xs[i] - mx) * (ys[i] - my);
    }
    Line line;
    if (xs.size() < 2 || sxx == 0) {
        return line;
    }
    line.slope = sxy / sxx;
    line.offset = my - line.slope * mx;
    line.worst = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        line.worst = std::max(line.worst, std::abs(line.offset + line.slope * xs[i] - ys[i]));
    }
    return line;
}

// A path's vertices as x, y pairs in a flat list.
constexpr char kVertices[] =
    "(sel) => document.querySelector(sel).getAttribute('d').match(/-?\\d+(\\.\\d+)?/g).map(Number)";

// Every text the bay's view shows, tooltips too, one a line.
constexpr char kShownTexts[] = R"js((() => {
  const walk = document.createTreeWalker(document.getElementById('bay'), NodeFilter.SHOW_TEXT);
  const texts = [];
  for (let node = walk.nextNode(); node; node = walk.nextNode()) {
    if (node.textContent.trim()) texts.push(node.textContent.trim());
  }
  return texts.join('\n'); })())js";

class ServicePageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        now_ = NowMs();
        // Between noon and one: every shot seeded in the last hours is today.
        zone_ = ZoneAtHour(now_, 12);
        // Bay 01: a session yesterday, one this morning, and the latest.
        yesterday_ = Session("LM2-000001", "Bay 01", 5, now_ - 26 * kHour, 40 * kSecond, false, 1,
                             Club::kDriver);
        morning_ = Session("LM2-000001", "Bay 01", 10, now_ - 3 * kHour, 30 * kSecond, false, 2,
                           Club::kNineIron);
        latest_ = Session("LM2-000001", "Bay 01", 50, now_ - kMinute, 20 * kSecond, false, 3);
        // Bay 02: 50 shots that ended 20 minutes ago. Bay 03: putts two hours
        // ago, then 50 shots that ended 5 minutes ago.
        auto idle = Session("LM2-000002", "Bay 02", 50, now_ - 20 * kMinute, 20 * kSecond, false, 4,
                            Club::kDriver);
        putts_ = Session("LM2-000003", "Bay 03", 15, now_ - 2 * kHour, 30 * kSecond, true, 5);
        auto bay3 = Session("LM2-000003", "Bay 03", 50, now_ - 5 * kMinute, 20 * kSecond, false, 6);
        auto hostile = Session(kSerial, std::nullopt, 3, now_ - 2 * kMinute, kMinute, false, 7);
        // Bay 05: three shots yesterday, none today; Bay 04 (in the bays
        // file only) never had one.
        auto silent = Session("LM2-000005", "Bay 05", 3, now_ - 30 * kHour, kMinute, false, 8);
        std::vector<SeedShot> all;
        for (const std::vector<SeedShot>* part :
             {&yesterday_, &morning_, &idle, &putts_, &bay3, &latest_, &hostile, &silent}) {
            all.insert(all.end(), part->begin(), part->end());
        }
        std::sort(all.begin(), all.end(), [](const SeedShot& a, const SeedShot& b) {
            return a.received_ms < b.received_ms;
        });
        shot_seed::SeedStore((folder_.path() / "shots.db").string(), all);
        std::ofstream(folder_.path() / "bays.csv")
            << "LM2-000001,Bay 01\nLM2-000003,Bay 03\nLM2-000002,Bay 02\nLM2-000005,Bay 05\n"
               "LM2-000004,Bay 04\n";

        service_.emplace(HLX_SHOT_SERVICE, std::vector<std::string>{
                                               "--address", kAddress, "--port", "80", "--database",
                                               "sqlite:" + (folder_.path() / "shots.db").string(),
                                               "--bays", (folder_.path() / "bays.csv").string()});
        ASSERT_TRUE(service_->WaitForLine(std::string("open ") + kUrl, 10s)) << service_->output();
        // The browser keeps the zone it starts in.
        setenv("TZ", zone_.name.c_str(), 1);
        browser_.emplace(HLX_CHROMIUM, 1280, 900);
        // Metres and m/s, the units of the messages, unless a test says otherwise.
        browser_->SetLanguage("en-GB");
    }

    void TearDown() override {
        browser_.reset();
        unsetenv("TZ");
        if (service_) {
            EXPECT_EQ(service_->Stop(SIGTERM, 10s), 0) << service_->output();
        }
    }

    json Eval(const std::string& expression) { return browser_->Evaluate(expression); }

    void Wait(const std::string& condition) {
        EXPECT_TRUE(browser_->WaitFor(condition, 20s)) << "not within 20 s: " << condition << "\n"
                                                       << browser_->last_error();
    }

    // The service's answer to a GET of the JSON API.
    json Api(const std::string& target) {
        const auto answer = client_.Get(target);
        EXPECT_TRUE(answer) << client_.error_message();
        EXPECT_EQ(answer ? answer->status : 0, 200u) << target;
        return answer ? json::parse(answer->body, nullptr, false) : json();
    }

    // The flight of each shot of Bay 01's latest session, by id, as the API
    // gives it; each one has flight.
    std::map<std::string, json> LatestFlights() {
        const json page = Api("/api/shots?bay=Bay%2001&limit=1000&since=" +
                              std::to_string(latest_.front().received_ms));
        std::map<std::string, json> flights;
        for (const json& shot : page.at("shots")) {
            EXPECT_TRUE(shot.at("flight").is_object()) << shot.dump();
            flights[std::to_string(shot.at("id").get<std::int64_t>())] = shot.at("flight");
        }
        EXPECT_EQ(flights.size(), latest_.size());
        return flights;
    }

    void OpenLatestSession() {
        browser_->Navigate(std::string(kUrl) + "#bay=Bay%2001");
        Wait(
            "document.body.dataset.view === 'bay' && document.querySelectorAll('#shot-table tbody "
            "tr').length === 50");
    }

    // Picks units on the page as a reader does.
    void Switch(const char* select, const char* value) {
        Eval(std::string("(() => { const s = document.getElementById('") + select +
             "'); s.value = '" + value + "'; s.dispatchEvent(new Event('change')); })()");
    }

    // Posts a message as a host does and returns the service's status.
    int Post(const std::string& body) {
        const auto answer = client_.PostJson("/api/shot/sdkshot", body);
        EXPECT_TRUE(answer) << client_.error_message();
        return answer ? static_cast<int>(answer->status) : 0;
    }

    // A summary tile's mean and spread as shown; null when there is none.
    json Figure(const std::string& kind, const std::string& key) {
        return Eval("(() => { const t = document.querySelector('#summary [data-figure=\"" + kind +
                    ":" + key +
                    "\"]'); return t ? [t.querySelector('.mean').firstChild.textContent,"
                    " t.querySelector('.sd').firstChild.textContent] : null; })()");
    }

    // Each summary figure of the view against the seeded shots.
    void ExpectFigures(const std::vector<SeedShot>& shots, const char* kind,
                       const std::vector<std::pair<std::string, double>>& keys_and_steps) {
        for (const auto& [key, step] : keys_and_steps) {
            const json shown = Figure(kind, key);
            ASSERT_TRUE(shown.is_array()) << "no tile " << kind << ":" << key;
            const auto [mean, spread] = MeanAndSpread(shots, key);
            // Shown rounded to `step`: within half of it, and a rounding's worth.
            EXPECT_NEAR(Leading(shown[0]), mean, step / 2 + 1e-9) << key << ": " << shown[0];
            EXPECT_NEAR(Leading(shown[1]), spread, step / 2 + 1e-9) << key << ": " << shown[1];
        }
    }

    std::int64_t now_ = 0;
    LocalZone zone_;
    std::vector<SeedShot> yesterday_, morning_, latest_, putts_;
    TempFolder folder_{"hlx-page-test"};
    std::optional<PipedProcess> service_;
    std::optional<BrowserSession> browser_;
    // A connection per request: none lies idle past the service's limit.
    BeastClient client_{kAddress, 80, 10s, BeastClient::Connections::kOnePerRequest};
};

constexpr char kTiles[] = R"js(Array.from(document.querySelectorAll('#tiles a.tile')).map((t) => ({
  bay: t.querySelector('.label').textContent, shots: Number(t.querySelector('b.shots').textContent),
  putts: Number(t.querySelector('b.putts').textContent), idle: t.classList.contains('idle') })))js";

TEST_F(ServicePageTest, TheOverviewShowsEveryBayTodayAndTheRefusalsAsText) {
    // Two refusals: a kind the rules do not know, and a code page's byte.
    EXPECT_EQ(Post(Replaced(shot_messages::kBallOnly, "\"Shot\"}", "\"Drive\"}")), 400);
    EXPECT_EQ(Post(Replaced(shot_messages::kBallOnly, "LM2-000123", "LM2-\xe9")), 400);
    browser_->Navigate(kUrl);
    Wait(
        "document.body.dataset.view === 'overview' && document.querySelectorAll('#refusals "
        "article').length === 2");
    // Every bay of the bays file in its order, the silent ones too, then
    // the unmapped serial.
    const json tiles = Eval(kTiles);
    const json expected = json::parse(R"([
      {"bay": "Bay 01", "shots": 60, "putts": 0, "idle": false},
      {"bay": "Bay 03", "shots": 50, "putts": 15, "idle": false},
      {"bay": "Bay 02", "shots": 50, "putts": 0, "idle": true},
      {"bay": "Bay 05", "shots": 0, "putts": 0, "idle": true},
      {"bay": "Bay 04", "shots": 0, "putts": 0, "idle": true}])");
    ASSERT_EQ(tiles.size(), 6u) << tiles.dump();
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(tiles[i], expected[i]) << tiles.dump();
    }
    // A silent bay says when it was last heard from, or that it never was.
    const json lasts = Eval(
        "Array.from(document.querySelectorAll('#tiles a.tile .last')).map((l) => "
        "l.textContent)");
    const std::string heard = Eval("'last shot ' + new Date(" + std::to_string(now_ - 30 * kHour) +
                                   ").toTimeString().slice(0, 8) + ' on '");
    EXPECT_EQ(lasts[3].get<std::string>().rfind(heard, 0), 0u) << heard << lasts.dump();
    EXPECT_EQ(lasts[4], "no shots yet");
    // The serial as text, nothing of it run or made markup.
    EXPECT_EQ(tiles[5].at("bay"), kSerial);
    EXPECT_EQ(tiles[5].at("shots"), 3);
    EXPECT_EQ(Eval("document.querySelectorAll('img, #tiles script').length"), 0);
    EXPECT_EQ(Eval("typeof window.injected"), "undefined");
    EXPECT_EQ(Eval("document.title"), "shot-service");

    const json refusals = Eval(
        "Array.from(document.querySelectorAll('#refusals article')).map((a) => "
        "[a.querySelector('.reasons').textContent, a.querySelector('pre.body').textContent, "
        "a.querySelector('.device').textContent, (a.querySelector('a.whole') || {}).href || ''])");
    EXPECT_NE(refusals[1][0].get<std::string>().find("\"ShotType\" is \"Drive\""),
              std::string::npos)
        << refusals.dump();
    // A list holds each body's head: the device is read from it, and the
    // whole body is a link away.
    EXPECT_EQ(refusals[1][2], "LM-2 \u00b7 LM2-000123") << refusals.dump();
    const std::string whole = refusals[1][3];
    EXPECT_NE(whole.find("/api/rejections/"), std::string::npos) << refusals.dump();
    // A body that is not JSON (bytes that are not UTF-8 make it so) shows
    // only its length and a head with its words masked; nothing of it raw.
    const std::string unread = refusals[0][1];
    EXPECT_NE(unread.find("\"Company\":\"***"), std::string::npos) << refusals.dump();
    EXPECT_NE(unread.find(" bytes, not JSON)"), std::string::npos) << refusals.dump();
    EXPECT_EQ(unread.find("LM2-"), std::string::npos) << refusals.dump();
}

TEST_F(ServicePageTest, PollsOfAnUnchangedOverviewAre304AndThePageKeepsWhatItShows) {
    browser_->Navigate(kUrl);
    Wait(
        "document.body.dataset.view === 'overview' && document.getElementById('status')."
        "className === 'status live'");
    const json tiles = Eval(kTiles);
    // A few polls: read for a while (no line starts so), then look at the log.
    service_->WaitForLine("\x01", 2500ms);
    for (const char* path : {" GET /api/bays 304 ", " GET /api/rejections 304 "}) {
        EXPECT_NE(service_->output().find(path), std::string::npos) << path;
    }
    EXPECT_EQ(Eval(kTiles), tiles);
    EXPECT_EQ(Eval("document.getElementById('status').className"), "status live");
}

TEST_F(ServicePageTest, APhoneShowsEveryViewWithoutSidewaysScrolling) {
    constexpr int kPhoneWidth = 390;
    browser_.emplace(HLX_CHROMIUM, kPhoneWidth, 844, true);
    browser_->SetLanguage("en-GB");
    EXPECT_EQ(Post(Replaced(shot_messages::kBallOnly, "\"Shot\"}", "\"Drive\"}")), 400);

    browser_->Navigate(kUrl);
    Wait(
        "document.body.dataset.view === 'overview' && document.querySelectorAll('#tiles "
        "a.tile').length === 6 && document.querySelectorAll('#refusals article').length === 1");
    EXPECT_LE(Eval("document.documentElement.scrollWidth"), kPhoneWidth);

    // A bay's session with its charts drawn and its table filled: shots and
    // a putt, so that the session's name in its picker is a long one.
    ASSERT_EQ(Post(Replaced(shot_messages::kPutt, "LM2-000123", "LM2-000001")), 200);
    browser_->Navigate(std::string(kUrl) + "#bay=Bay%2001");
    Wait(
        "document.body.dataset.view === 'bay' && document.querySelectorAll('#shot-table tbody "
        "tr').length === 51 && document.querySelectorAll('#trajectory-side path.picked').length "
        "=== 1 && document.querySelectorAll('#landing-chart .point').length === 50");
    EXPECT_LE(Eval("document.documentElement.scrollWidth"), kPhoneWidth);
    // The table is wider than the phone: it scrolls inside its card.
    const json table = Eval(
        "(() => { const c = document.querySelector('.table-card'); return [c.scrollWidth, "
        "c.clientWidth, c.getBoundingClientRect().right]; })()");
    EXPECT_GT(table[0], table[1]) << table.dump();
    EXPECT_LE(table[2], kPhoneWidth) << table.dump();
}

TEST_F(ServicePageTest, ABaysLatestSessionWithItsFiguresTableChartsAndCsv) {
    browser_->Navigate(kUrl);
    Wait("document.body.dataset.view === 'overview'");
    Eval("document.querySelector('#tiles a.tile[data-bay=\"Bay 01\"]').click()");
    Wait(
        "document.body.dataset.view === 'bay' && document.querySelectorAll('#shot-table tbody "
        "tr').length === 50");
    EXPECT_EQ(Eval("document.getElementById('bay-name').textContent"), "Bay 01");
    EXPECT_EQ(Eval("document.querySelector('#summary [data-figure=\"shot\"] .mean').firstChild."
                   "textContent"),
              "50");
    ExpectFigures(latest_, "shot",
                  {{"BallSpeed_MS", 0.01},
                   {"ClubSpeed_MS", 0.01},
                   {"Efficiency", 0.01},
                   {"Elevation_DEG", 0.01},
                   {"Azimuth_DEG", 0.01},
                   {"BackSpin_RPM", 1},
                   {"SideSpin_RPM", 1}});
    // Newest first, each value with its unit, mph beside m/s.
    const json first_row = Eval(
        "Array.from(document.querySelectorAll('#shot-table tbody tr:first-child td')).map((c) => "
        "c.textContent)");
    EXPECT_EQ(first_row[1], Eval("new Date(" + std::to_string(latest_.back().received_ms) +
                                 ").toTimeString().slice(0, 8)"));
    // Carry, total and offline first, then the message's values.
    EXPECT_EQ(Eval("document.querySelectorAll('#shot-table thead th').length"), 3 + 3 + 7);
    EXPECT_EQ(Eval("Array.from(document.querySelectorAll('#shot-table thead th')).slice(3, 7).map("
                   "(h) => h.textContent).join()"),
              "Carry,Total,Offline,Ball speed");
    EXPECT_EQ(first_row[6], Printed("%.2f m/s", latest_.back().values[0].second))
        << first_row.dump();

    // A point per shot in each chart, and the mean and its ellipse.
    EXPECT_EQ(Eval("document.querySelectorAll('#landing-chart .point').length"), 50);
    EXPECT_EQ(Eval("document.querySelectorAll('#landing-chart .sigma').length"), 1);
    EXPECT_EQ(Eval("document.querySelectorAll('#landing-chart .mean').length"), 1);
    EXPECT_EQ(Eval("document.querySelectorAll('#speed-chart .point.ball').length"), 50);
    EXPECT_EQ(Eval("document.querySelectorAll('#speed-chart .point.club').length"), 50);
    EXPECT_EQ(Eval("document.getElementById('putt-card').hidden"), true);
    // Three sessions to pick from: the latest and the two before it.
    EXPECT_EQ(Eval("document.querySelectorAll('#session-pick option').length"), 3);

    // A row picks its points; a point picks its row.
    const json rows = Eval(
        "Array.from(document.querySelectorAll('#shot-table tbody tr')).map((r) => r.dataset.id)");
    const std::string picked = rows[4], other = rows[20];
    Eval("document.querySelector('#shot-table tbody tr[data-id=\"" + picked + "\"] td').click()");
    EXPECT_EQ(Eval("Array.from(document.querySelectorAll('#bay .selected')).map((n) => n.tagName + "
                   "':' + (n.dataset.id || n.getAttribute('data-id'))).sort().join(' ')"),
              "TR:" + picked + " circle:" + picked + " circle:" + picked + " circle:" + picked);
    Eval("document.querySelector('#landing-chart .point[data-id=\"" + other +
         "\"]').dispatchEvent(new MouseEvent('click', {bubbles: true}))");
    EXPECT_EQ(Eval("document.querySelector('#shot-table tr.selected').dataset.id"), other);
    EXPECT_EQ(Eval("document.querySelectorAll('#bay svg .point.selected[data-id=\"" + other +
                   "\"]').length"),
              3);

    // The CSV link asks for exactly this: the bay, from the session's first
    // shot on, repeats marked.
    const std::string href = Eval("document.getElementById('csv-link').getAttribute('href')");
    EXPECT_EQ(href, "/api/shots.csv?repeats=1&bay=Bay%2001&since=" +
                        std::to_string(latest_.front().received_ms));
    const auto csv = client_.Get(href);
    ASSERT_TRUE(csv);
    EXPECT_EQ(std::count(csv->body.begin(), csv->body.end(), '\n'), 51) << csv->body;
}

TEST_F(ServicePageTest, AnEarlierPuttSessionPickedFromTheList) {
    browser_->Navigate(std::string(kUrl) + "#bay=Bay%2003");
    Wait(
        "document.body.dataset.view === 'bay' && document.querySelectorAll('#shot-table tbody "
        "tr').length === 50");
    Eval(R"js((() => { const pick = document.getElementById('session-pick');
      pick.value = Array.from(pick.options).find((o) => o.textContent.endsWith('0 shots, 15 putts')).value;
      pick.dispatchEvent(new Event('change')); })())js");
    Wait("document.querySelectorAll('#shot-table tbody tr').length === 15");
    EXPECT_EQ(Eval("document.getElementById('putt-card').hidden"), false);
    EXPECT_EQ(Eval("document.querySelectorAll('#putt-chart .point').length"), 15);
    EXPECT_EQ(Eval("document.querySelectorAll('#landing-chart .point, #speed-chart .point, "
                   "#trajectory-card path').length"),
              0);
    // Putts have no flight: no flight columns, and the charts of flight say so.
    EXPECT_EQ(Eval("document.querySelectorAll('#shot-table .flight').length"), 0);
    Wait(
        "document.getElementById('trajectory-side').textContent === 'no flight figures in this "
        "range'");
    EXPECT_EQ(Eval("document.getElementById('landing-chart').textContent"),
              "no flight figures in this range");
    ExpectFigures(putts_, "putt", {{"BallSpeed_MS", 0.01}, {"FlightTotalDistance_M", 0.01}});
    // A putt's distance in metres, or in feet where distances are in yards.
    constexpr char kDistance[] =
        "document.querySelector('#shot-table tbody tr:first-child td:last-child').textContent";
    const double metres = putts_.back().values[1].second;
    EXPECT_EQ(Eval(kDistance), Printed("%.2f m", metres));
    Switch("unit-distance", "yd");
    Wait(std::string(kDistance) + ".endsWith(' ft')");
    EXPECT_EQ(Eval(kDistance), Printed("%.1f ft", metres / 0.3048));
    Switch("unit-distance", "m");
    // A closed range: the CSV ends where the session does.
    EXPECT_EQ(Eval("document.getElementById('csv-link').getAttribute('href')"),
              "/api/shots.csv?repeats=1&bay=Bay%2003&since=" +
                  std::to_string(putts_.front().received_ms) +
                  "&until=" + std::to_string(putts_.back().received_ms + 1));
}

TEST_F(ServicePageTest, AShotPostedWhileThePageIsOpenAppearsAndARepeatIsMarked) {
    browser_->Navigate(std::string(kUrl) + "#bay=Bay%2001");
    Wait(
        "document.body.dataset.view === 'bay' && document.querySelectorAll('#shot-table tbody "
        "tr').length === 50");
    // A shot without back spin: in the table and the figures, without flight.
    const std::string shot = Replaced(shot_messages::kBallOnly, "LM2-000123", "LM2-000001");
    ASSERT_EQ(Post(shot), 200);
    Wait("document.querySelectorAll('#shot-table tbody tr').length === 51");
    EXPECT_EQ(Eval("document.querySelector('#summary [data-figure=\"shot\"] .mean').firstChild."
                   "textContent"),
              "51");
    EXPECT_EQ(Eval("Array.from(document.querySelectorAll('#shot-table tbody tr:first-child "
                   "td.flight')).map((c) => c.textContent).join('|')"),
              "||");
    EXPECT_EQ(Eval("document.querySelectorAll('#landing-chart .point').length"), 50);
    EXPECT_EQ(Eval("document.querySelectorAll('#speed-chart .point.ball').length"), 51);
    // Picked, it says so, and the newest shot with flight stays the bold one.
    const json ids = Eval(
        "Array.from(document.querySelectorAll('#shot-table tbody tr')).slice(0, 2).map((r) => "
        "r.dataset.id)");
    Eval("document.querySelector('#shot-table tbody tr td').click()");
    Wait("document.getElementById('trajectory-note').textContent.startsWith('#" +
         ids[0].get<std::string>() + " has no flight figures; #" + ids[1].get<std::string>() +
         ", the newest: carry ')");
    EXPECT_EQ(Eval("document.getElementById('trajectory-side').dataset.picked"), ids[1]);
    ASSERT_EQ(Post(shot), 200);  // the same message again: a repeat
    Wait("document.querySelectorAll('#shot-table tbody tr').length === 52");
    EXPECT_EQ(Eval("document.querySelector('#shot-table tbody tr:first-child').className"),
              "shot repeat");
    EXPECT_NE(Eval("document.querySelector('#shot-table tbody tr:first-child .kind').textContent")
                  .get<std::string>()
                  .find("repeat of #"),
              std::string::npos);
    // A repeat is no shot of the figures or the charts.
    EXPECT_EQ(Eval("document.querySelectorAll('#speed-chart .point.ball').length"), 51);

    // A shot with spin lands in the chart, and its trajectory is the bold one.
    ASSERT_EQ(Post(Replaced(shot, "\"Elevation_DEG\":\"12.500000\",",
                            "\"Elevation_DEG\":\"12.500000\",\n\"BackSpin_RPM\":\"3500.000000\",")),
              200);
    Wait("document.querySelectorAll('#shot-table tbody tr').length === 53");
    const std::string id = Eval("document.querySelector('#shot-table tbody tr').dataset.id");
    Wait("document.querySelectorAll('#landing-chart .point').length === 51");
    Wait("document.getElementById('trajectory-side').dataset.picked === '" + id + "'");

    browser_->Navigate(kUrl);
    Wait("document.body.dataset.view === 'overview'");
    EXPECT_EQ(Eval(std::string(kTiles) + "[0].shots"), 62);
}

TEST_F(ServicePageTest, TheLandingChartPutsEachShotWhereItLandedAndCameToRest) {
    OpenLatestSession();
    const std::map<std::string, json> flights = LatestFlights();
    ASSERT_EQ(flights.size(), 50u);
    // Each point's place against the shot's flight: landings at (offline,
    // carry), rests at (offline at rest, total).
    const json drawn = Eval(R"js(Array.from(document.querySelectorAll(
      '#landing-chart circle.point, #landing-chart circle.rest')).map((c) => [c.getAttribute('class'),
      c.getAttribute('data-id'), Number(c.getAttribute('cx')), Number(c.getAttribute('cy'))]))js");
    std::vector<double> offline, downrange, xs, ys;
    int landings = 0, rests = 0;
    for (const json& dot : drawn) {
        const json& flight = flights.at(dot[1].get<std::string>());
        const bool rest = dot[0] == "rest";
        (rest ? rests : landings) += 1;
        offline.push_back(flight.at(rest ? "totalOfflineM" : "offlineM").get<double>());
        downrange.push_back(flight.at(rest ? "totalM" : "carryM").get<double>());
        xs.push_back(dot[2]);
        ys.push_back(dot[3]);
    }
    EXPECT_EQ(landings, 50);
    EXPECT_EQ(rests, 50);
    const Line x = FitLine(offline, xs), y = FitLine(downrange, ys);
    EXPECT_GT(x.slope, 0) << "right of the target line is to the right";
    EXPECT_LT(y.slope, 0) << "farther is up";
    EXPECT_NEAR(x.slope, -y.slope, 1e-3 * x.slope) << "one scale both ways";
    // Placed to the tenth of a pixel they are written with.
    EXPECT_LT(x.worst, 0.1);
    EXPECT_LT(y.worst, 0.1);
    EXPECT_NEAR(Eval("Number(document.querySelector('#landing-chart line.target')."
                     "getAttribute('x1'))")
                    .get<double>(),
                x.offset, 0.1)
        << "the target line is offline 0";

    // The mean, and the ellipse one standard deviation from it under the
    // covariance of offline and carry.
    double mo = 0, mc = 0;
    for (const auto& [id, flight] : flights) {
        mo += flight.at("offlineM").get<double>() / 50;
        mc += flight.at("carryM").get<double>() / 50;
    }
    double soo = 0, scc = 0, soc = 0;
    for (const auto& [id, flight] : flights) {
        const double o = flight.at("offlineM").get<double>() - mo,
                     c = flight.at("carryM").get<double>() - mc;
        soo += o * o / 50;
        scc += c * c / 50;
        soc += o * c / 50;
    }
    const json cross = Eval(
        "(() => { const l = document.querySelector('#landing-chart .mean line'); return "
        "[(Number(l.getAttribute('x1')) + Number(l.getAttribute('x2'))) / 2, "
        "Number(l.getAttribute('y1'))]; })()");
    EXPECT_NEAR(cross[0].get<double>(), x.offset + x.slope * mo, 0.1);
    EXPECT_NEAR(cross[1].get<double>(), y.offset + y.slope * mc, 0.1);
    const json outline = Eval(std::string("(") + kVertices + ")('#landing-chart .sigma')");
    ASSERT_GT(outline.size(), 16u);
    const double determinant = soo * scc - soc * soc;
    for (std::size_t i = 0; i + 1 < outline.size(); i += 2) {
        const double o = (outline[i].get<double>() - x.offset) / x.slope - mo;
        const double c = (outline[i + 1].get<double>() - y.offset) / y.slope - mc;
        EXPECT_NEAR((scc * o * o - 2 * soc * o * c + soo * c * c) / determinant, 1, 0.03)
            << "vertex " << i / 2;
    }

    // The tiles' carry, total and offline: the mean and spread of the shots'.
    for (const char* key : {"carryM", "totalM", "offlineM"}) {
        double mean = 0, squares = 0;
        for (const auto& [id, flight] : flights) {
            mean += flight.at(key).get<double>() / 50;
        }
        for (const auto& [id, flight] : flights) {
            squares += std::pow(flight.at(key).get<double>() - mean, 2) / 50;
        }
        const json shown = Figure("shot", key);
        ASSERT_TRUE(shown.is_array()) << "no tile shot:" << key;
        EXPECT_NEAR(Offline(shown[0]), mean, 0.05 + 1e-9) << key << ": " << shown[0];
        EXPECT_NEAR(Leading(shown[1]), std::sqrt(squares), 0.05 + 1e-9) << key << ": " << shown[1];
    }
    // And the table's, to the tenth of a metre.
    const json row = Eval(
        "(() => { const r = document.querySelector('#shot-table tbody tr'); return [r.dataset.id]"
        ".concat(Array.from(r.querySelectorAll('td.flight')).map((c) => c.textContent)); })()");
    const json& newest = flights.at(row[0].get<std::string>());
    EXPECT_EQ(row[1], Printed("%.1f m", newest.at("carryM")));
    EXPECT_EQ(row[2], Printed("%.1f m", newest.at("totalM")));
    EXPECT_NEAR(Offline(row[3]), newest.at("offlineM").get<double>(), 0.05 + 1e-9) << row[3];
}

TEST_F(ServicePageTest, APickedShotsTrajectoryIsDrawnBoldOverTheSessionsFaintOnes) {
    OpenLatestSession();
    const json rows = Eval(
        "Array.from(document.querySelectorAll('#shot-table tbody tr')).map((r) => r.dataset.id)");
    // Before any pick, the newest shot is the bold one.
    Wait("document.getElementById('trajectory-side').dataset.picked === '" +
         rows[0].get<std::string>() + "'");
    for (const char* chart : {"#trajectory-side", "#trajectory-top"}) {
        EXPECT_EQ(Eval(std::string("document.querySelectorAll('") + chart + " path.faint').length"),
                  49);
        EXPECT_EQ(
            Eval(std::string("document.querySelectorAll('") + chart + " path.picked').length"), 1);
    }
    for (const std::string& picked : {rows[7].get<std::string>(), rows[30].get<std::string>()}) {
        if (picked == rows[7]) {
            Eval("document.querySelector('#shot-table tbody tr[data-id=\"" + picked +
                 "\"] td').click()");
        } else {
            Eval("document.querySelector('#landing-chart .point[data-id=\"" + picked +
                 "\"]').dispatchEvent(new MouseEvent('click', {bubbles: true}))");
        }
        Wait("document.getElementById('trajectory-side').dataset.picked === '" + picked + "'");
        const json trajectory = Api("/api/shots/" + picked + "/trajectory");
        const json& points = trajectory.at("points");
        const json side = Eval(std::string("(") + kVertices + ")('#trajectory-side path.picked')");
        const json top = Eval(std::string("(") + kVertices + ")('#trajectory-top path.picked')");
        ASSERT_EQ(side.size(), 2 * points.size()) << picked;
        ASSERT_EQ(top.size(), 2 * points.size()) << picked;
        std::vector<double> distance, height, offline, side_x, side_y, top_x, top_y;
        for (std::size_t i = 0; i < points.size(); ++i) {
            distance.push_back(points[i].at("distanceM"));
            height.push_back(points[i].at("heightM"));
            offline.push_back(points[i].at("offlineM"));
            side_x.push_back(side[2 * i]);
            side_y.push_back(side[2 * i + 1]);
            top_x.push_back(top[2 * i]);
            top_y.push_back(top[2 * i + 1]);
        }
        // From the side: distance to the right, height up; from above the
        // same distance, and right of the line down the chart.
        const Line sx = FitLine(distance, side_x), sy = FitLine(height, side_y),
                   tx = FitLine(distance, top_x), ty = FitLine(offline, top_y);
        EXPECT_GT(sx.slope, 0);
        EXPECT_LT(sy.slope, 0);
        EXPECT_GT(ty.slope, 0);
        EXPECT_NEAR(tx.slope, sx.slope, 1e-3 * sx.slope);
        EXPECT_NEAR(tx.offset, sx.offset, 0.1);
        for (const Line& line : {sx, sy, tx, ty}) {
            EXPECT_LT(line.worst, 0.1) << picked;
        }
        EXPECT_NE(Eval("document.getElementById('trajectory-note').textContent")
                      .get<std::string>()
                      .find("#" + picked + ": carry "),
                  std::string::npos);
        EXPECT_EQ(Eval("document.querySelector('#landing-chart .point.selected').dataset.id"),
                  picked);
    }
}

TEST_F(ServicePageTest, TheUnitsFollowTheLanguageUntilSwitchedAndTheSwitchIsKept) {
    const std::map<std::string, json> flights = LatestFlights();
    const auto reload = [&] {
        browser_->Navigate("about:blank");
        OpenLatestSession();
    };
    constexpr char kUnits[] =
        "document.getElementById('unit-distance').value + ' ' + "
        "document.getElementById('unit-speed').value";
    constexpr char kFirstRow[] =
        "(() => { const r = document.querySelector('#shot-table tbody tr'); return [r.dataset.id, "
        "r.querySelector('td.flight').textContent, r.children[6].textContent]; })()";
    // Every distance and speed in the view, in the tables, tiles, charts
    // and tooltips, is in the chosen units, and none in the others.
    const std::regex yards(R"(\d yd\b)"), mph(R"(\d mph\b)"), imperial(R"(\b(yd|mph|ft)\b)");
    const auto expect_shown = [&](bool in_yards, bool in_mph) {
        // Drawn: the trajectories come after the rest.
        Wait(std::string("document.getElementById('trajectory-side').textContent.includes("
                         "'height, ") +
             (in_yards ? "yd" : "m") + "')");
        const std::string texts = Eval(kShownTexts);
        EXPECT_EQ(std::regex_search(texts, yards), in_yards) << texts;
        EXPECT_EQ(std::regex_search(texts, mph), in_mph) << texts;
        EXPECT_EQ(std::regex_search(texts, std::regex(R"(\d m\b(?!/))")), !in_yards) << texts;
        EXPECT_EQ(std::regex_search(texts, std::regex(R"(\bm/s\b)")), !in_mph) << texts;
        const json row = Eval(kFirstRow);
        const double carry = flights.at(row[0].get<std::string>()).at("carryM");
        EXPECT_EQ(row[1], in_yards ? Printed("%.1f yd", carry / 0.9144) : Printed("%.1f m", carry));
        const double ball = latest_.back().values[0].second;
        EXPECT_EQ(row[2], in_mph ? Printed("%.1f mph", ball / 0.44704) : Printed("%.2f m/s", ball));
    };

    // In American English: yards and mph.
    browser_->SetLanguage("en-US");
    reload();
    EXPECT_EQ(Eval(kUnits), "yd mph");
    expect_shown(true, true);
    // Switched to metres and m/s: every figure at once, and after a reload.
    Switch("unit-distance", "m");
    Switch("unit-speed", "ms");
    expect_shown(false, false);
    EXPECT_FALSE(std::regex_search(Eval(kShownTexts).get<std::string>(), imperial));
    reload();
    EXPECT_EQ(Eval(kUnits), "m ms");
    expect_shown(false, false);
    // Each switch on its own.
    Switch("unit-distance", "yd");
    expect_shown(true, false);
    reload();
    EXPECT_EQ(Eval(kUnits), "yd ms");
    expect_shown(true, false);
    // With nothing kept, another language: metres and m/s.
    Eval("localStorage.clear()");
    browser_->SetLanguage("de-DE");
    reload();
    EXPECT_EQ(Eval(kUnits), "m ms");
    expect_shown(false, false);
}

}  // namespace
