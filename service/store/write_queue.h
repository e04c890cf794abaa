// What waits for a store's writer thread: shots with the call that answers
// each, and refusals. Insert queues; the writer takes them in batches. A
// closed queue, or one that refuses for a while (a database out of reach),
// answers a shot kUnavailable at once rather than letting it wait.
#ifndef HLX_SERVICE_WRITE_QUEUE_H
#define HLX_SERVICE_WRITE_QUEUE_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "answer_queue.h"
#include "shot_store.h"

namespace hlx_service {

struct PendingShot {
    ShotRecord shot;
    std::function<void(InsertResult)> done;
};

class WriteQueue {
  public:
    void PushShot(ShotRecord shot, std::function<void(InsertResult)> done);
    void PushRejection(Rejection rejection);  // dropped while closed or refusing

    // Waits for something queued, then takes up to max_batch of each kind;
    // false once closed with nothing left.
    bool Take(std::size_t max_batch, std::vector<PendingShot>& shots,
              std::vector<Rejection>& rejections);

    // Refuses shots from now on, saying why; returns those still queued
    // (refusals queued are dropped). Accept ends it.
    std::vector<PendingShot> Refuse(const std::string& why);
    void Accept();

    // Waits up to `time`; true once closed.
    bool WaitForClose(std::chrono::milliseconds time);
    void Close();

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PendingShot> shots_;
    std::deque<Rejection> rejections_;
    bool closing_ = false;
    std::string refusal_;  // empty: accepting
};

// Answers each shot with its result, in order, on the answer thread.
void PostAnswers(AnswerQueue& answers, std::vector<PendingShot>& shots,
                 std::vector<InsertResult> results);

}  // namespace hlx_service

#endif
