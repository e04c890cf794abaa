// A thread of its own that runs tasks in the order given: the writer hands
// it the answers of a committed batch and goes on to the next transaction,
// so that what the answers do (write a log line, hand over to the network)
// never holds the next commit.
#ifndef HLX_SERVICE_ANSWER_QUEUE_H
#define HLX_SERVICE_ANSWER_QUEUE_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace hlx_service {

class AnswerQueue {
  public:
    AnswerQueue();
    ~AnswerQueue();
    AnswerQueue(const AnswerQueue&) = delete;
    AnswerQueue& operator=(const AnswerQueue&) = delete;

    void Post(std::function<void()> task);

    // Runs what is queued, then ends the thread. Post afterwards runs the
    // task on the caller's thread.
    void Close();

  private:
    void Run();

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
    bool closing_ = false;
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace hlx_service

#endif
