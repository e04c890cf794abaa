// A test double of the shot store: keeps everything in memory, answers an
// insert at once on the caller's thread, and can be told to fail. The
// repeat rule is the real store's (same body from the same serial within 3
// minutes of the first), so that the service's answers to repeats show.
#ifndef HLX_TESTS_SERVICE_MEMORY_SHOT_STORE_H
#define HLX_TESTS_SERVICE_MEMORY_SHOT_STORE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "shot_store.h"

namespace hlx_service_test {

using namespace hlx_service;

class MemoryShotStore : public ShotStore {
  public:
    void Insert(ShotRecord shot, std::function<void(InsertResult)> done) override;
    void AddRejection(Rejection rejection) override;
    ShotPage Shots(const ShotQuery& query) override;
    std::vector<BaySummary> Bays(const BayQuery& query) override;
    SessionPage Sessions(const SessionQuery& query) override;
    std::vector<Rejection> Rejections(int limit) override;
    std::optional<Rejection> RejectionById(std::int64_t id) override;
    bool Healthy() override { return !reads_fail; }
    StoreStats Stats() const override;
    std::int64_t DeleteReceivedBefore(std::int64_t cutoff_ms, int batch) override;
    // Raised by every insert and kept refusal; none once marks_unknown is set,
    // as a store shared with other writers answers.
    std::optional<std::uint64_t> ChangeMark() const override;
    void Close() override { inserts_fail = true; }

    // What was inserted, as given; what reads there were.
    std::vector<ShotRecord> records() const;
    int reads() const { return reads_; }

    std::atomic<bool> inserts_fail{false};   // Insert answers kUnavailable
    std::atomic<bool> reads_fail{false};     // reads throw StoreReadError
    std::atomic<bool> marks_unknown{false};  // ChangeMark answers none
    // DeleteReceivedBefore removes its batch and then throws, as a store
    // that committed a step of the call and failed in a later one.
    std::atomic<bool> deletes_fail_partway{false};

    // Slow reads: while held, every read waits until they are let go.
    void HoldReads();
    void LetReadsGo();
    // Whether `count` reads are waiting within `bound`.
    bool ReadsWaiting(int count, std::chrono::milliseconds bound);

  private:
    struct Row {
        ShotRecord record;
        StoredShot shot;
    };

    void CountRead();

    mutable std::mutex mutex_;
    std::vector<Row> rows_;  // oldest first
    std::int64_t last_id_ = 0;
    std::vector<Rejection> rejections_;
    StoreStats stats_;
    std::atomic<int> reads_{0};
    std::atomic<std::uint64_t> changes_{0};

    std::mutex gate_mutex_;
    std::condition_variable gate_changed_;
    bool held_ = false;
    int waiting_ = 0;
};

}  // namespace hlx_service_test

#endif
