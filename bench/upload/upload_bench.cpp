// Opening-call latency, and a burst of 1,000 opening calls in one second.
// Writes the configuration file: run it through
//   tests/support/private-config.sh /var/lib build/linux/bin/upload_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "config_folder.h"
#include "hlx/corvantis_sdk.h"
#include "recording_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

char kType[] = "LM-2";
char kSerial[] = "LM2-000123";
char kHardware[] = "HW-B";

void OpenShot(float speed) {
    const HLX::BallData ball{speed, 1.5f, 12.0f};
    SendBallData(&ball, kType, 4, kSerial, 10, kHardware, 4, 0x01020304u, 7);
}

// A field of /proc/self/status, in its own unit (threads; kB).
long Status(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// 1,000 opening calls, 1 ms apart. Every call returns; the first worker to
// wake posts the last shot and the 999 others find it sent; all threads end.
void BM_BurstOfOpeningCalls(benchmark::State& state) {
    hlx_test::RecordingServer server("127.0.0.90", hlx_test::Answer{200, {}});
    hlx_test::NameShotServer("127.0.0.90");
    const long threadsBefore = Status("Threads");
    for (auto _ : state) {
        std::vector<double> latencies;
        const auto first = Clock::now();
        for (int i = 0; i < 1000; ++i) {
            std::this_thread::sleep_until(first + i * 1ms);
            const auto start = Clock::now();
            OpenShot(100.0f + static_cast<float>(i));
            latencies.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        const long peakThreads = Status("Threads");
        std::sort(latencies.begin(), latencies.end());
        // The last worker wakes 10 s after the last call.
        std::this_thread::sleep_until(first + 999ms + 10s + 2s);
        state.counters["calls_returned"] = static_cast<double>(latencies.size());
        state.counters["call_median_us"] = latencies[latencies.size() / 2];
        state.counters["call_p99_us"] = latencies[latencies.size() * 99 / 100];
        state.counters["posts"] = static_cast<double>(server.Requests().size());
        state.counters["threads_before"] = static_cast<double>(threadsBefore);
        state.counters["threads_peak"] = static_cast<double>(peakThreads);
        state.counters["threads_after"] = static_cast<double>(Status("Threads"));
        state.counters["peak_rss_kB"] = static_cast<double>(Status("VmHWM"));
    }
}
BENCHMARK(BM_BurstOfOpeningCalls)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Baseline: starting a detached thread that sleeps as long as a worker, and
// waiting until it runs.
void StartSleepingThread() {
    std::promise<void> running;
    std::future<void> started = running.get_future();
    std::thread([&running] {
        running.set_value();
        std::this_thread::sleep_for(10s);
    }).detach();
    started.wait();
}

template <typename Call>
double Microseconds(Call call) {
    const auto start = Clock::now();
    call();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double Percentile(std::vector<double> values, std::size_t percent) {
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) * percent / 100];
}

// An opening call (copy the record, parse the device, replace the pending
// shot, start the worker and wait until it runs), alternated with the
// baseline thread start so that both meet the same machine and the same
// number of sleeping threads. Its workers wake after the process has ended.
void BM_OpeningCallLatency(benchmark::State& state) {
    hlx_test::NameShotServer("127.0.0.91");
    std::vector<double> calls;
    std::vector<double> baseline;
    for (auto _ : state) {
        baseline.push_back(Microseconds(StartSleepingThread));
        calls.push_back(Microseconds([] { OpenShot(150.0f); }));
    }
    state.counters["call_median_us"] = Percentile(calls, 50);
    state.counters["call_p99_us"] = Percentile(calls, 99);
    state.counters["thread_median_us"] = Percentile(baseline, 50);
    state.counters["thread_p99_us"] = Percentile(baseline, 99);
    state.counters["median_ratio"] = Percentile(calls, 50) / Percentile(baseline, 50);
}
BENCHMARK(BM_OpeningCallLatency)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SendSpinData(benchmark::State& state) {
    const HLX::SpinData spin{2500.0f, -300.0f};
    for (auto _ : state) {
        SendSpinData(&spin, kType, 4, kSerial, 10, kHardware, 4, 0x01020304u, 7);
    }
}
BENCHMARK(BM_SendSpinData)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
