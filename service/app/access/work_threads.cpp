/*
 * Runs tasks on a fixed set of threads fed from one deque under one mutex and condition variable.
 * TryRun refuses past the bound while Run does not, and each worker takes tasks in order until the
 * destructor sets ending_, drops the queue and joins.
 */
#include "work_threads.h"

#include <cstdio>
#include <exception>

namespace hlx_service {

WorkThreads::WorkThreads(unsigned threads, std::size_t queued) : queued_(queued) {
    for (unsigned i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { Work(); });
    }
}

WorkThreads::~WorkThreads() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        // Queued tasks are dropped here rather than run, so the joins below wait only for tasks
        // already started.
        tasks_.clear();
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

bool WorkThreads::TryRun(std::function<void()> task) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (ending_ || tasks_.size() >= queued_) {
        return false;
    }
    tasks_.push_back(std::move(task));
    // Under the lock: once the task may run (and its answer end the owner),
    // nothing here touches this object any more.
    wake_.notify_one();
    return true;
}

void WorkThreads::Run(std::function<void()> task) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!ending_) {
        tasks_.push_back(std::move(task));
        wake_.notify_one();
    }
}

std::size_t WorkThreads::Queued() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
}

void WorkThreads::Work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The predicate also covers a notify sent before this thread began waiting, and
            // spurious wakeups.
            wake_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
            if (ending_) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        try {
            // Run outside the lock so other threads can queue and take tasks meanwhile.
            task();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "shot-service: a task failed: %s\n", error.what());
        }
    }
}

}  // namespace hlx_service
