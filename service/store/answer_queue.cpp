#include "answer_queue.h"

#include <utility>

namespace hlx_service {

AnswerQueue::AnswerQueue() : thread_([this] { Run(); }) {}

AnswerQueue::~AnswerQueue() {
    Close();
}

void AnswerQueue::Post(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!closing_) {
            tasks_.push_back(std::move(task));
            posted_.notify_one();
            return;
        }
    }
    task();
}

void AnswerQueue::Close() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    posted_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void AnswerQueue::Run() {
    for (;;) {
        std::deque<std::function<void()>> tasks;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            posted_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return;  // closing, and nothing left to run
            }
            tasks.swap(tasks_);
        }
        for (std::function<void()>& task : tasks) {
            task();
        }
    }
}

}  // namespace hlx_service
