#include "sqlite/writer.h"

#include <chrono>
#include <exception>
#include <utility>

#include "sqlite/schema.h"

namespace hlx_service {

SqliteWriter::SqliteWriter(SqliteLocation location, SqliteDb db, const SqliteWriterOptions& options)
    : location_(std::move(location)), options_(options) {
    if (!location_.memory) {
        checkpointer_.emplace(location_, options_.busy_timeout_ms);
        checkpointer_->Watch(db.get());
    }
    connection_ = std::make_unique<Connection>(std::move(db));
    thread_ = std::thread([this] { Run(); });
}

SqliteWriter::~SqliteWriter() {
    Close();
}

void SqliteWriter::Insert(ShotRecord shot, std::function<void(InsertResult)> done) {
    queue_.PushShot(std::move(shot), std::move(done));
}

void SqliteWriter::AddRejection(Rejection rejection) {
    queue_.PushRejection(std::move(rejection));
}

StoreStats SqliteWriter::Stats() const {
    return stats_.Get();
}

void SqliteWriter::Close() {
    queue_.Close();
    if (thread_.joinable()) {
        thread_.join();
    }
    answers_.Close();  // the last batch's answers are out before Close returns
    if (checkpointer_) {
        if (connection_) {
            sqlite3_wal_hook(connection_->db.get(), nullptr, nullptr);  // the writer has ended
        }
        checkpointer_->Close();
    }
}

void SqliteWriter::Run() {
    std::vector<PendingShot> shots;
    std::vector<Rejection> rejections;
    while (queue_.Take(options_.max_batch, shots, rejections)) {
        CommitBatch(shots, rejections);
    }
}

void SqliteWriter::CommitBatch(std::vector<PendingShot>& shots,
                               const std::vector<Rejection>& rejections) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<InsertResult> results;
    bool committed = true;
    try {
        results = WriteBatch(shots, rejections);
    } catch (const std::exception& error) {
        committed = false;
        if (connection_) {
            sqlite3_exec(connection_->db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            if (sqlite3_get_autocommit(connection_->db.get()) == 0) {
                connection_.reset();  // still inside the transaction: start afresh
            }
        }
        InsertResult failed;
        failed.error = error.what();
        results.assign(shots.size(), failed);
    }
    if (committed) {
        // Before the answers: a client told 200 then reads a new mark.
        changes_.fetch_add(1, std::memory_order_release);
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    stats_.Record(results, committed, seconds.count());
    PostAnswers(answers_, shots, std::move(results));
}

std::vector<InsertResult> SqliteWriter::WriteBatch(const std::vector<PendingShot>& shots,
                                                   const std::vector<Rejection>& rejections) {
    Connection& connection = Connect();
    ExecSqlite(connection.db.get(), "BEGIN IMMEDIATE");
    std::vector<InsertResult> results;
    results.reserve(shots.size());
    for (const PendingShot& pending : shots) {
        results.push_back(connection.inserts.AddShot(pending.shot));
    }
    for (const Rejection& rejection : rejections) {
        connection.inserts.AddRejection(rejection);
    }
    if (!rejections.empty()) {
        connection.inserts.KeepLastRejections(options_.rejection_limit);
    }
    ExecSqlite(connection.db.get(), "COMMIT");
    return results;
}

SqliteWriter::Connection& SqliteWriter::Connect() {
    if (!connection_) {
        SqliteDb db = OpenSqlite(location_, false, options_.busy_timeout_ms);
        ApplyWriterSettings(db.get());
        if (checkpointer_) {
            checkpointer_->Watch(db.get());
        }
        connection_ = std::make_unique<Connection>(std::move(db));
    }
    return *connection_;
}

}  // namespace hlx_service
