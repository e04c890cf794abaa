#include "sqlite_writer.h"

#include <chrono>
#include <exception>
#include <utility>

#include "sqlite_schema.h"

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
    {
        const std::lock_guard<std::mutex> lock(queue_mutex_);
        if (!closing_) {
            shots_.push_back({std::move(shot), std::move(done)});
            queued_.notify_one();
            return;
        }
    }
    InsertResult result;
    result.error = "the store is closed";
    done(std::move(result));
}

void SqliteWriter::AddRejection(Rejection rejection) {
    const std::lock_guard<std::mutex> lock(queue_mutex_);
    if (!closing_) {
        rejections_.push_back(std::move(rejection));
        queued_.notify_one();
    }
}

StoreStats SqliteWriter::Stats() const {
    return stats_.Get();
}

void SqliteWriter::Close() {
    {
        const std::lock_guard<std::mutex> lock(queue_mutex_);
        closing_ = true;
    }
    queued_.notify_one();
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
    for (;;) {
        std::vector<PendingShot> shots;
        std::vector<Rejection> rejections;
        {
            std::unique_lock<std::mutex> lock(queue_mutex_);
            queued_.wait(lock,
                         [this] { return closing_ || !shots_.empty() || !rejections_.empty(); });
            if (shots_.empty() && rejections_.empty()) {
                return;  // closing, and nothing left to write
            }
            shots = TakeUpTo(shots_, options_.max_batch);
            rejections = TakeUpTo(rejections_, options_.max_batch);
        }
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
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    stats_.Record(results, committed, seconds.count());
    std::vector<std::function<void(InsertResult)>> dones;
    dones.reserve(shots.size());
    for (PendingShot& shot : shots) {
        dones.push_back(std::move(shot.done));
    }
    answers_.Post([dones = std::move(dones), results = std::move(results)]() mutable {
        for (std::size_t i = 0; i < dones.size(); ++i) {
            dones[i](std::move(results[i]));
        }
    });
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
