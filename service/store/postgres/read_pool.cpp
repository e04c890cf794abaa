#include "postgres/read_pool.h"

namespace hlx_service {

PgConn PgReadPool::Borrow(bool& reused) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto free = [this] { return !idle_.empty() || open_ < size_; };
        if (!free()) {
            ++waiting_;
            const bool got = returned_.wait_for(lock, kBorrowBound, free);
            --waiting_;
            if (!got) {
                throw PgError("all " + std::to_string(size_) + " reading connections stayed busy",
                              false);
            }
        }
        if (!idle_.empty()) {
            PgConn connection = std::move(idle_.back());
            idle_.pop_back();
            reused = true;
            return connection;
        }
        ++open_;
    }
    try {
        return ConnectPg(url_);
    } catch (const PgError&) {
        GiveBack(nullptr, false);
        throw;
    }
}

void PgReadPool::GiveBack(PgConn connection, bool keep) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (keep && connection) {
            idle_.push_back(std::move(connection));
        } else {
            --open_;
        }
    }
    returned_.notify_one();
    // A dropped connection closes here, outside the lock.
}

void PgReadPool::DropIdle() {
    std::vector<PgConn> dropped;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(idle_);
        open_ -= dropped.size();
    }
    returned_.notify_all();
}

}  // namespace hlx_service
