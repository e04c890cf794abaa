// How long the service's page takes to show a large store in headless
// Chromium: the overview of every bay, and one bay's session, each a fresh
// load, against a store file seeded with 100,000 shots over 20 bays and a
// baseline of 1,000 over the same bays. The time is the page's own: it sets
// data-rendered-at on <body> to performance.now() once a render with data
// is complete, i.e. milliseconds since the navigation started; the browser's
// start-up and the driver's polling are not in it. The ratio of the two
// sizes is reported beside, as it varies less on a busy machine than the
// times do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "service/browser_session.h"
#include "service/piped_process.h"
#include "service/shot_seed.h"
#include "service/temp_folder.h"

namespace {

using namespace std::chrono_literals;

constexpr int kBays = 20;
// What a view may take before the run counts as failed: not a timing.
constexpr auto kViewBound = 60s;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A store file seeded with a range's history, and the service running on it
// on a loopback address of its own.
class SeededService {
  public:
    SeededService(int shots, const std::string& address)
        : folder_("hlx-page-bench"), shots_(shots) {
        const std::string file = (folder_.path() / "shots.db").string();
        shot_seed::SeedStore(file, shot_seed::RangeHistory(shots, kBays, NowMs()));
        service_ = std::make_unique<PipedProcess>(
            HLX_SHOT_SERVICE,
            std::vector<std::string>{"--address", address, "--port", "0", "--database",
                                     "sqlite:" + file},
            true);
        const std::string open = "open http://";
        if (!service_->WaitForLine(open, 30s)) {
            throw std::runtime_error("shot-service did not start:\n" + service_->output());
        }
        const std::string& output = service_->output();
        const auto start = output.find(open) + 5;
        url_ = output.substr(start, output.find(' ', start) - start);
    }

    int shots() const { return shots_; }
    const std::string& url() const { return url_; }  // "http://ADDRESS:PORT/"

    // Reads what the service logged meanwhile, a line per request, so that
    // it never blocks on a full pipe.
    void DrainLog() { service_->WaitForLine("\x01", 1ms); }

  private:
    TempFolder folder_;
    int shots_;
    std::unique_ptr<PipedProcess> service_;
    std::string url_;
};

struct View {
    const char* name;      // data-view once shown
    const char* fragment;  // what the URL asks for
};

// Loads the view afresh each iteration and takes the page's own render time.
void BM_PageView(benchmark::State& state, BrowserSession& browser, SeededService& service,
                 View view, std::map<std::string, double>& means) {
    const std::string shown = "document.body.dataset.view === '" + std::string(view.name) +
                              "' && document.body.dataset.renderedAt !== undefined";
    double total_ms = 0;
    try {
        for (auto _ : state) {
            browser.Navigate("about:blank");
            browser.Navigate(service.url() + view.fragment);
            if (!browser.WaitFor(shown, kViewBound)) {
                state.SkipWithError(("the page did not show the " + std::string(view.name) +
                                     " view: " + browser.last_error())
                                        .c_str());
                break;
            }
            const double ms =
                browser.Evaluate("Number(document.body.dataset.renderedAt)").get<double>();
            state.SetIterationTime(ms / 1000);
            total_ms += ms;
            service.DrainLog();
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    if (state.iterations() == 0) {
        return;
    }
    const double mean = total_ms / static_cast<double>(state.iterations());
    state.counters["shots"] = service.shots();
    state.counters["render_ms"] = mean;
    means[std::string(view.name) + "/" + std::to_string(service.shots())] = mean;
    // The baseline runs first; the large store reports its ratio to it.
    const auto baseline = means.find(std::string(view.name) + "/1000");
    if (service.shots() != 1000 && baseline != means.end()) {
        state.counters["ratio_to_1k"] = mean / baseline->second;
    }
}

// What the service lists of the seeded store, read by the browser from the
// read API: a check that the seeding and the service both worked.
void ReportStore(BrowserSession& browser, const SeededService& service) {
    browser.Navigate(service.url() + "api/bays");
    const auto listed = browser.Evaluate(
        "(() => { const bays = JSON.parse(document.body.innerText).bays;"
        " return [bays.length, bays.reduce((n, b) => n + b.shots + b.putts, 0)]; })()");
    std::fprintf(stderr, "%s: seeded %d shots over %d bays; the service lists %s (bays, shots)\n",
                 service.url().c_str(), service.shots(), kBays, listed.dump().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    try {
        SeededService baseline(1000, "127.0.0.61");
        SeededService large(100000, "127.0.0.62");
        BrowserSession browser(HLX_CHROMIUM, 1280, 900);
        ReportStore(browser, baseline);
        ReportStore(browser, large);

        std::map<std::string, double> means;  // by view and size, for the ratios
        const View views[] = {{"overview", ""}, {"bay", "#bay=Bay%2007"}};
        for (const View& view : views) {
            for (SeededService* service : {&baseline, &large}) {
                benchmark::RegisterBenchmark(
                    ("BM_PageView/" + std::string(view.name) +
                     "/shots:" + std::to_string(service->shots()))
                        .c_str(),
                    [&browser, service, view, &means](benchmark::State& state) {
                        BM_PageView(state, browser, *service, view, means);
                    })
                    ->UseManualTime()
                    ->Iterations(10)
                    ->Unit(benchmark::kMillisecond);
            }
        }
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "page_bench: %s\n", error.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
