// A few threads of their own for work too slow for the network front's
// threads (a bcrypt check, a read of the store), with a bounded queue: past
// it a task is turned away rather than queued without end.
#ifndef HLX_SERVICE_WORK_THREADS_H
#define HLX_SERVICE_WORK_THREADS_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace hlx_service {

class WorkThreads {
  public:
    WorkThreads(unsigned threads, std::size_t queued);
    // Ends the threads once the task each is running returns; queued tasks
    // are dropped.
    ~WorkThreads();
    WorkThreads(const WorkThreads&) = delete;
    WorkThreads& operator=(const WorkThreads&) = delete;

    // False, and the task is not run, when the queue is full.
    bool TryRun(std::function<void()> task);
    // Queued whatever the bound, for work already taken on (the next piece
    // of an answer under way); dropped only once the threads end.
    void Run(std::function<void()> task);

    // Tasks waiting for a thread now.
    std::size_t Queued() const;

  private:
    void Work();

    const std::size_t queued_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool ending_ = false;
    std::vector<std::thread> threads_;  // last: started once the rest is there
};

}  // namespace hlx_service

#endif
