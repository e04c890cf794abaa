// The one thread per store that writes to PostgreSQL, on a connection of its
// own: it takes every shot queued, adds them in one transaction (group
// commit) and answers them only after COMMIT succeeded. Before adding shots
// the transaction takes an advisory lock per device serial, so that the
// repeat check holds across every instance writing to the database. The
// transaction's statements up to COMMIT go to the server in one round trip
// (a pipeline), so a batch costs two round trips whatever its size.
//
// A lost connection answers the transaction's shots kUnavailable (a COMMIT
// whose outcome is unknown too: the re-post is then a repeat). The writer
// reconnects with back-off; until it has a connection, Insert answers
// kUnavailable at once rather than queueing without bound.
#ifndef HLX_SERVICE_PG_WRITER_H
#define HLX_SERVICE_PG_WRITER_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "answer_queue.h"
#include "commit_stats.h"
#include "postgres/handles.h"
#include "postgres/inserts.h"
#include "shot_store.h"
#include "write_queue.h"

namespace hlx_service {

struct PgWriterOptions {
    std::size_t max_batch = 256;                                  // shots per transaction
    std::size_t rejection_limit = 10'000;                         // refusals kept
    std::chrono::milliseconds first_retry{50}, last_retry{2000};  // reconnect back-off
};

class PgWriter {
  public:
    // Takes the connection the schema was prepared on.
    PgWriter(std::string url, PgConn connection, const PgWriterOptions& options);
    ~PgWriter();
    PgWriter(const PgWriter&) = delete;
    PgWriter& operator=(const PgWriter&) = delete;

    void Insert(ShotRecord shot, std::function<void(InsertResult)> done);
    void AddRejection(Rejection rejection);
    StoreStats Stats() const { return stats_.Get(); }
    // Commits and answers what is queued, then ends the thread.
    void Close();

  private:
    struct Connection {
        explicit Connection(PgConn opened) : conn(std::move(opened)), inserts(conn.get()) {}
        PgConn conn;
        PgInserts inserts;
    };

    void Run();
    // Connects when there is no connection; false, with every queued shot
    // answered kUnavailable, when that fails.
    bool Reconnect();
    void CommitBatch(std::vector<PendingShot>& shots);
    std::vector<InsertResult> WriteShots(const std::vector<PendingShot>& shots);
    std::vector<InsertResult> Transaction(const std::vector<PendingShot>& shots, bool& commit_sent);
    void WriteRejections(const std::vector<Rejection>& rejections);
    void Drop(const PgError& error);

    const std::string url_;
    const PgWriterOptions options_;
    std::unique_ptr<Connection> connection_;  // writer thread only; none while the server is away

    WriteQueue queue_;  // refuses while there is no connection

    CommitStats stats_;
    AnswerQueue answers_;  // before thread_: the writer posts to it
    std::thread thread_;   // last: starts once everything above exists
};

}  // namespace hlx_service

#endif
