// The one thread that writes: it takes every shot and refusal queued, commits
// them in one transaction (group commit), and only then answers the shots, so
// a busy range pays one disk flush for many shots. A failed transaction is
// rolled back whole and its shots answered kUnavailable; the next batch tries
// again. The answers run on a thread of their own (AnswerQueue), so the next
// transaction starts while they go out.
#ifndef HLX_SERVICE_SQLITE_WRITER_H
#define HLX_SERVICE_SQLITE_WRITER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "answer_queue.h"
#include "commit_stats.h"
#include "shot_store.h"
#include "sqlite/checkpointer.h"
#include "sqlite/handles.h"
#include "sqlite/inserts.h"
#include "write_queue.h"

namespace hlx_service {

struct SqliteWriterOptions {
    std::size_t max_batch = 256;           // shots per transaction
    std::size_t rejection_limit = 10'000;  // refusals kept
    int busy_timeout_ms = 2'000;           // a lock held longer fails the batch
};

class SqliteWriter {
  public:
    // Takes the connection the schema was prepared on.
    SqliteWriter(SqliteLocation location, SqliteDb db, const SqliteWriterOptions& options);
    ~SqliteWriter();
    SqliteWriter(const SqliteWriter&) = delete;
    SqliteWriter& operator=(const SqliteWriter&) = delete;

    void Insert(ShotRecord shot, std::function<void(InsertResult)> done);
    void AddRejection(Rejection rejection);
    StoreStats Stats() const;
    // Commits made so far that wrote anything.
    std::uint64_t Changes() const { return changes_.load(std::memory_order_acquire); }
    // Commits and answers what is queued, then ends the thread.
    void Close();

  private:
    struct Connection {
        explicit Connection(SqliteDb opened) : db(std::move(opened)), inserts(db.get()) {}
        SqliteDb db;
        SqliteInserts inserts;  // after db: its statements end first
    };

    void Run();
    void CommitBatch(std::vector<PendingShot>& shots, const std::vector<Rejection>& rejections);
    std::vector<InsertResult> WriteBatch(const std::vector<PendingShot>& shots,
                                         const std::vector<Rejection>& rejections);
    Connection& Connect();

    const SqliteLocation location_;
    const SqliteWriterOptions options_;
    std::unique_ptr<Connection> connection_;  // writer thread only; reopened after a failure

    WriteQueue queue_;

    CommitStats stats_;
    std::atomic<std::uint64_t> changes_{0};

    std::optional<SqliteCheckpointer> checkpointer_;  // files only: memory keeps no log

    AnswerQueue answers_;  // before thread_: the writer posts to it
    std::thread thread_;   // last: starts once everything above exists
};

}  // namespace hlx_service

#endif
