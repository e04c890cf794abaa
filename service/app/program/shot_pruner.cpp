#include "shot_pruner.h"

#include <utility>

#include "bay_sums_sql.h"
#include "rfc3339.h"

namespace hlx_service {

ShotPruner::ShotPruner(ShotStore& store, PruneSettings settings,
                       std::function<void(const std::string&)> log)
    : store_(store), settings_(std::move(settings)), log_(std::move(log)) {}

ShotPruner::~ShotPruner() {
    Stop();
}

bool ShotPruner::Stopping() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
}

std::int64_t ShotPruner::RunOnce() {
    const std::int64_t cutoff = settings_.now_ms() - settings_.keep_days * kDayMs;
    std::int64_t removed = 0;
    try {
        for (;;) {
            const std::int64_t batch = store_.DeleteReceivedBefore(cutoff, settings_.batch);
            removed += batch;
            if (batch == 0 || Stopping()) {
                break;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            if (wake_.wait_for(lock, settings_.pause, [this] { return stop_; })) {
                break;
            }
        }
    } catch (const StoreWriteError& error) {
        removed += error.removed();  // the failed call's steps that committed
        log_("keep days: " + std::string(error.what()) + "; removed " + std::to_string(removed) +
             " before that, trying again in the next run");
        return removed;
    }
    log_("keep days: removed " + std::to_string(removed) + " shots received before " +
         Rfc3339(cutoff));
    return removed;
}

void ShotPruner::Start() {
    thread_ = std::thread([this] {
        for (;;) {
            RunOnce();
            std::unique_lock<std::mutex> lock(mutex_);
            if (wake_.wait_for(lock, settings_.period, [this] { return stop_; })) {
                return;
            }
        }
    });
}

void ShotPruner::Stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace hlx_service
