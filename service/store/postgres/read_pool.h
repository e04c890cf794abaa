// At most `size` connections for the store's reads, opened when needed and
// kept for reuse. A read borrows one for itself and waits, within a bound,
// while all are lent. A failed read drops its connection (the next read
// opens a new one) and becomes StoreReadError; a kept connection that the
// server closed meanwhile (a restart) is replaced at once, with every idle
// one.
#ifndef HLX_SERVICE_PG_READ_POOL_H
#define HLX_SERVICE_PG_READ_POOL_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "postgres/handles.h"
#include "shot_store.h"

namespace hlx_service {

class PgReadPool {
  public:
    PgReadPool(std::string url, std::size_t size) : url_(std::move(url)), size_(size) {}

    // Reads waiting now for a connection, all `size` being lent.
    std::size_t Waiting() const { return waiting_.load(std::memory_order_relaxed); }

    // Runs read(connection) on a borrowed connection.
    template <class Read>
    auto With(Read&& read) {
        for (int attempt = 0;; ++attempt) {
            bool reused = false;
            try {
                Lease lease(*this, Borrow(reused));
                auto result = read(lease.get());
                lease.Keep();
                return result;
            } catch (const PgError& error) {
                if (error.connection_lost()) {
                    DropIdle();  // the server went away: the kept ones are gone too
                    if (reused && attempt == 0) {
                        continue;
                    }
                }
                throw StoreReadError(std::string("the store cannot be read: ") + error.what());
            }
        }
    }

  private:
    // A borrowed connection, dropped on the way out unless kept.
    class Lease {
      public:
        Lease(PgReadPool& pool, PgConn connection)
            : pool_(pool), connection_(std::move(connection)) {}
        ~Lease() { pool_.GiveBack(std::move(connection_), keep_); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        PGconn* get() const { return connection_.get(); }
        void Keep() { keep_ = true; }

      private:
        PgReadPool& pool_;
        PgConn connection_;
        bool keep_ = false;
    };

    static constexpr std::chrono::seconds kBorrowBound{10};

    // Throws PgError when no connection can be had.
    PgConn Borrow(bool& reused);
    void GiveBack(PgConn connection, bool keep);
    void DropIdle();

    const std::string url_;
    const std::size_t size_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<PgConn> idle_;
    std::size_t open_ = 0;                 // idle and lent
    std::atomic<std::size_t> waiting_{0};  // changed under mutex_, read without it
};

}  // namespace hlx_service

#endif
