#include "write_queue.h"

#include <iterator>
#include <utility>

namespace hlx_service {

namespace {

template <class T>
std::vector<T> TakeUpTo(std::deque<T>& queue, std::size_t count) {
    std::vector<T> taken;
    while (!queue.empty() && taken.size() < count) {
        taken.push_back(std::move(queue.front()));
        queue.pop_front();
    }
    return taken;
}

}  // namespace

void WriteQueue::PushShot(ShotRecord shot, std::function<void(InsertResult)> done) {
    InsertResult refused;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!closing_ && refusal_.empty()) {
            shots_.push_back({std::move(shot), std::move(done)});
            changed_.notify_all();
            return;
        }
        refused.error = closing_ ? "the store is closed" : refusal_;
    }
    done(std::move(refused));
}

void WriteQueue::PushRejection(Rejection rejection) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!closing_ && refusal_.empty()) {
        rejections_.push_back(std::move(rejection));
        changed_.notify_all();
    }
}

bool WriteQueue::Take(std::size_t max_batch, std::vector<PendingShot>& shots,
                      std::vector<Rejection>& rejections) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return closing_ || !shots_.empty() || !rejections_.empty(); });
    if (shots_.empty() && rejections_.empty()) {
        return false;  // closing, and nothing left to write
    }
    shots = TakeUpTo(shots_, max_batch);
    rejections = TakeUpTo(rejections_, max_batch);
    return true;
}

std::vector<PendingShot> WriteQueue::Refuse(const std::string& why) {
    const std::lock_guard<std::mutex> lock(mutex_);
    refusal_ = why.empty() ? "the store is unavailable" : why;
    std::vector<PendingShot> queued(std::make_move_iterator(shots_.begin()),
                                    std::make_move_iterator(shots_.end()));
    shots_.clear();
    rejections_.clear();
    return queued;
}

void WriteQueue::Accept() {
    const std::lock_guard<std::mutex> lock(mutex_);
    refusal_.clear();
}

bool WriteQueue::WaitForClose(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, time, [this] { return closing_; });
}

void WriteQueue::Close() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
}

void PostAnswers(AnswerQueue& answers, std::vector<PendingShot>& shots,
                 std::vector<InsertResult> results) {
    std::vector<std::function<void(InsertResult)>> dones;
    dones.reserve(shots.size());
    for (PendingShot& shot : shots) {
        dones.push_back(std::move(shot.done));
    }
    answers.Post([dones = std::move(dones), results = std::move(results)]() mutable {
        for (std::size_t i = 0; i < dones.size(); ++i) {
            dones[i](std::move(results[i]));
        }
    });
}

}  // namespace hlx_service
