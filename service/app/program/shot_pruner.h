// --keep-days: takes out the shots older than so many days, at start and
// then once a period (an hour), on a thread of its own so that neither the
// front's threads nor the writer wait for it longer than a batch.
#ifndef HLX_SERVICE_SHOT_PRUNER_H
#define HLX_SERVICE_SHOT_PRUNER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "shot_store.h"

namespace hlx_service {

struct PruneSettings {
    int keep_days = 0;
    std::function<std::int64_t()> now_ms;  // the clock: UTC milliseconds since 1970
    std::chrono::milliseconds period{3'600'000};
    int batch = 1000;  // rows a transaction
    // Between batches, so that posts waiting for the write lock get it.
    std::chrono::milliseconds pause{20};
};

class ShotPruner {
  public:
    // `log` takes one line a run (without its line feed).
    ShotPruner(ShotStore& store, PruneSettings settings,
               std::function<void(const std::string&)> log);
    ~ShotPruner();
    ShotPruner(const ShotPruner&) = delete;
    ShotPruner& operator=(const ShotPruner&) = delete;

    // One run on the caller's thread: every shot received more than
    // keep_days before now goes, a batch at a time. Returns the rows
    // removed; a store failure ends the run and is logged.
    std::int64_t RunOnce();

    // Runs at once, then once a period, until Stop.
    void Start();
    // Ends the thread, within a batch.
    void Stop();

  private:
    bool Stopping();

    ShotStore& store_;
    const PruneSettings settings_;
    const std::function<void(const std::string&)> log_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace hlx_service

#endif
