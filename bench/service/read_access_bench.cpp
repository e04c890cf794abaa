// What a read user's credentials cost per request: a bcrypt check (at
// htpasswd -B's cost 5 and at cost 12, a quarter of a second's class) against
// the check of a credential verified before, which a page's polls take.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "read_access.h"
#include "read_users.h"

namespace {

using namespace hlx_service;

// Made with `htpasswd -B -C 5` and `-C 12`; the passwords are "fairway 7!" and "x".
constexpr char kUsers[] =
    "range-staff:$2y$05$rG.H3GChy19oO9t7XT6snu8fU8L6UgkMSYVeYtRoCW89dzZrp.FrO\n"
    "slow:$2y$12$dlUUiyh82GZAtU1imZZ6fuwFzqu3Jpx51jTSh5LBHnONZH4QR2XD2\n";

ReadUsers Users() {
    return ReadUsers::FromText(kUsers).users;
}

void BM_BcryptCheck(benchmark::State& state) {
    const ReadUsers users = Users();
    const bool slow = state.range(0) == 12;
    for (auto _ : state) {
        benchmark::DoNotOptimize(slow ? users.Verify("slow", "x").matched
                                      : users.Verify("range-staff", "fairway 7!").matched);
    }
}
BENCHMARK(BM_BcryptCheck)->Arg(5)->Arg(12)->Unit(benchmark::kMicrosecond);

// "range-staff:fairway 7!", verified once before the loop.
void BM_VerifiedCredential(benchmark::State& state) {
    ReadAccess access(Users(), [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    });
    HttpRequest request{
        "GET", "/api/bays", "", "", "127.0.0.5", "Basic cmFuZ2Utc3RhZmY6ZmFpcndheSA3IQ==", ""};
    std::atomic<int> reads{0};
    access.Check(
        request, [](HttpAnswer) {}, [&reads] { ++reads; });
    while (reads.load() == 0) {
    }
    for (auto _ : state) {
        access.Check(
            request, [](HttpAnswer) {}, [&reads] { ++reads; });
    }
    if (access.checks() != 1) {
        state.SkipWithError("a verified credential was checked again");
    }
}
BENCHMARK(BM_VerifiedCredential)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
