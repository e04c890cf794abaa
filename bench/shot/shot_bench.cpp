// Cost of the follow-up exports and of building the shot message, next to
// plain copies of the same data measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "hlx/corvantis_sdk.h"
#include "shot/message_fixtures.h"
#include "shot/shot_collection.h"
#include "shot/shot_message.h"

namespace {

// A realistic device: short texts, as launch monitors send them.
struct Device {
    std::string type = "LM-2";
    std::string serial = "SN0012345";
    std::string hardware = "HW 1.4";
};

// Opens a shot from Device without starting an upload worker.
void OpenPendingShot() {
    Device device;
    // The three device texts go in as pointer and length pairs, followed by the firmware word and
    // revision that FollowUp passes to every export too.
    HLX::DeviceRecords records = HLX::ReadDevice(
        {device.type.data(), static_cast<uint32_t>(device.type.size()), device.serial.data(),
         static_cast<uint32_t>(device.serial.size()), device.hardware.data(),
         static_cast<uint32_t>(device.hardware.size()), 0x01020304u, 7u});
    // The pending shot gets the ball figures 150, 1.5 and 10, so each timed follow-up export finds
    // a shot already open.
    HLX::OpenShot(HLX::SharedUploadState(), {150, 1.5f, 10}, std::move(records), 0);
}

// Export is one of the follow-up export functions; every iteration hands it the same record and
// device texts, so a sample is the cost of one export call.
template <class Record, class Export>
void FollowUp(benchmark::State& state, Export send, const Record& record) {
    OpenPendingShot();
    Device device;
    for (auto _ : state) {
        send(&record, device.type.data(), static_cast<uint32_t>(device.type.size()),
             device.serial.data(), static_cast<uint32_t>(device.serial.size()),
             device.hardware.data(), static_cast<uint32_t>(device.hardware.size()), 0x01020304u,
             7u);
    }
}

// The copy is of the same record type that BM_SendClubData sends, as a floor for its figure.
void BM_Baseline_CopyClubRecord(benchmark::State& state) {
    const HLX::ClubData club{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    HLX::ClubData copy;
    for (auto _ : state) {
        // Marking the source as read and memory as clobbered keeps the compiler from hoisting or
        // dropping the memcpy.
        benchmark::DoNotOptimize(&club);
        std::memcpy(&copy, &club, sizeof copy);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline_CopyClubRecord);

void BM_SendSpinData(benchmark::State& state) {
    FollowUp(state, SendSpinData, HLX::SpinData{3000, -250});
}
BENCHMARK(BM_SendSpinData);

void BM_SendClubData(benchmark::State& state) {
    FollowUp(state, SendClubData, HLX::ClubData{100, 98, -3, 2, 1, 60, 20, 3, -1, 4, 0, 1200});
}
BENCHMARK(BM_SendClubData);

void BM_SendPuttBallData(benchmark::State& state) {
    FollowUp(state, SendPuttBallData,
             HLX::PuttBallData{7.5f, 1.5f, 30, -1, 1234, 5, 250, 40, 3500, 0.25f, 0.75f, 10, 2.5f});
}
BENCHMARK(BM_SendPuttBallData);

void BM_SendPuttDownswingData(benchmark::State& state) {
    FollowUp(state, SendPuttDownswingData,
             HLX::PuttDownswingData{5, 1, -0.5f, 0.25f, 70, 4, 1, 0, 100, 3, {0, 0, 0}});
}
BENCHMARK(BM_SendPuttDownswingData);

// Every member present: the largest message.
HLX::ShotSnapshot FullSnapshot() {
    // SetAllFloats gives every float member of the shot a value, so the built message carries
    // every number.
    HLX::ShotSnapshot snapshot = hlx_test::SessionAndDevice();
    hlx_test::SetAllFloats(snapshot.Shot, 123.456f);
    snapshot.Shot.Algorithm = 3;
    return snapshot;
}

void BM_Baseline_CopySnapshot(benchmark::State& state) {
    const HLX::ShotSnapshot snapshot = FullSnapshot();
    for (auto _ : state) {
        // A whole snapshot copy, the same object BuildShotMessage takes, set beside the build's
        // cost.
        HLX::ShotSnapshot copy = snapshot;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_Baseline_CopySnapshot);

// The C library printing the message's 29 numbers, without building a body.
void BM_Baseline_Printf29Numbers(benchmark::State& state) {
    const HLX::ShotSnapshot snapshot = FullSnapshot();
    char text[64];
    for (auto _ : state) {
        for (int i = 0; i < 29; ++i) {
            // Adding i gives each of the 29 calls a different number; every result fits the
            // 64-byte buffer with room to spare.
            std::snprintf(text, sizeof text, "%f",
                          static_cast<double>(snapshot.Shot.BallSpeed_MS) + i);
            benchmark::DoNotOptimize(text);
        }
    }
}
BENCHMARK(BM_Baseline_Printf29Numbers);

void BM_BuildFullMessage(benchmark::State& state) {
    const HLX::ShotSnapshot snapshot = FullSnapshot();
    std::size_t size = 0;
    for (auto _ : state) {
        const HLX::ByteString body = HLX::BuildShotMessage(snapshot);
        // Only the last body's size is kept, since every iteration builds the same snapshot and so
        // the same size; it is reported as the bytes counter.
        size = body.size();
        benchmark::DoNotOptimize(body.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_BuildFullMessage);

// What PostShotMessage does before posting: snapshot under the lock, build.
void BM_SnapshotAndBuildFullMessage(benchmark::State& state) {
    HLX::UploadState shared;
    // Only the shot is put into the shared state, so TakeSnapshot copies it out of there on every
    // iteration.
    shared.PendingShot = FullSnapshot().Shot;
    for (auto _ : state) {
        // The snapshot is taken inside the loop, so each sample pays for the copy under the lock
        // plus the build, unlike BM_BuildFullMessage.
        const HLX::ByteString body = HLX::BuildShotMessage(HLX::TakeSnapshot(shared));
        benchmark::DoNotOptimize(body.data());
    }
}
BENCHMARK(BM_SnapshotAndBuildFullMessage);

}  // namespace

BENCHMARK_MAIN();
