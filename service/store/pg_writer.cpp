#include "pg_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace hlx_service {

namespace {

// "{1,2,3}": a bigint[] parameter.
std::string ArrayText(const std::vector<std::int64_t>& keys) {
    std::string text = "{";
    for (const std::int64_t key : keys) {
        text += (text.size() > 1 ? "," : "") + std::to_string(key);
    }
    return text + "}";
}

}  // namespace

PgWriter::PgWriter(std::string url, PgConn connection, const PgWriterOptions& options)
    : url_(std::move(url)), options_(options) {
    connection_ = std::make_unique<Connection>(std::move(connection));
    thread_ = std::thread([this] { Run(); });
}

PgWriter::~PgWriter() {
    Close();
}

void PgWriter::Insert(ShotRecord shot, std::function<void(InsertResult)> done) {
    InsertResult refused;
    {
        const std::lock_guard<std::mutex> lock(queue_mutex_);
        if (!closing_ && connected_) {
            shots_.push_back({std::move(shot), std::move(done)});
            queued_.notify_one();
            return;
        }
        refused.error = closing_ ? "the store is closed" : unavailable_;
    }
    done(std::move(refused));
}

void PgWriter::AddRejection(Rejection rejection) {
    const std::lock_guard<std::mutex> lock(queue_mutex_);
    if (!closing_ && connected_) {
        rejections_.push_back(std::move(rejection));
        queued_.notify_one();
    }
}

void PgWriter::Close() {
    {
        const std::lock_guard<std::mutex> lock(queue_mutex_);
        closing_ = true;
    }
    queued_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    answers_.Close();  // the last batch's answers are out before Close returns
}

void PgWriter::Run() {
    std::chrono::milliseconds retry = options_.first_retry;
    for (;;) {
        if (!connection_ && !Reconnect(retry)) {
            std::unique_lock<std::mutex> lock(queue_mutex_);
            if (queued_.wait_for(lock, retry, [this] { return closing_; })) {
                return;
            }
            retry = std::min(retry * 2, options_.last_retry);
            continue;
        }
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
        if (!shots.empty()) {
            CommitBatch(shots);
        }
        if (!rejections.empty()) {
            WriteRejections(rejections);
        }
    }
}

bool PgWriter::Reconnect(std::chrono::milliseconds& retry) {
    try {
        connection_ = std::make_unique<Connection>(ConnectPg(url_));
        const std::lock_guard<std::mutex> lock(queue_mutex_);
        connected_ = true;
        retry = options_.first_retry;
        return true;
    } catch (const PgError& error) {
        connection_.reset();
        std::vector<PendingShot> stranded;
        {
            const std::lock_guard<std::mutex> lock(queue_mutex_);
            connected_ = false;
            unavailable_ = std::string("no connection to the database: ") + error.what();
            stranded.assign(std::make_move_iterator(shots_.begin()),
                            std::make_move_iterator(shots_.end()));
            shots_.clear();
            rejections_.clear();
        }
        InsertResult failed;
        failed.error = unavailable_;
        Answer(stranded, std::vector<InsertResult>(stranded.size(), failed));
        return false;
    }
}

void PgWriter::CommitBatch(std::vector<PendingShot>& shots) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<InsertResult> results;
    bool committed = true;
    try {
        results = WriteShots(shots);
    } catch (const PgError& error) {
        committed = false;
        InsertResult failed;
        failed.error = error.what();
        results.assign(shots.size(), failed);
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    stats_.Record(results, committed, seconds.count());
    Answer(shots, std::move(results));
}

std::vector<InsertResult> PgWriter::WriteShots(const std::vector<PendingShot>& shots) {
    for (int attempt = 0;; ++attempt) {
        if (!connection_) {
            connection_ = std::make_unique<Connection>(ConnectPg(url_));
        }
        bool commit_sent = false;
        try {
            return Transaction(shots, commit_sent);
        } catch (const PgError& error) {
            Drop(error);
            // A connection that was gone before COMMIT committed nothing:
            // once more on a new one, so that a server restarted while the
            // writer was idle costs no answer. After COMMIT was sent the
            // outcome is unknown, and the shots are answered unavailable.
            if (error.connection_lost() && !commit_sent && attempt == 0) {
                continue;
            }
            throw;
        }
    }
}

std::vector<InsertResult> PgWriter::Transaction(const std::vector<PendingShot>& shots,
                                                bool& commit_sent) {
    PGconn* const conn = connection_->conn.get();
    ExecPg(conn, "BEGIN");
    std::vector<const ShotRecord*> records;
    records.reserve(shots.size());
    for (const PendingShot& pending : shots) {
        records.push_back(&pending.shot);
    }
    const std::vector<std::int64_t> keys = PgInserts::LockKeys(records);
    if (!keys.empty()) {
        // unnest keeps the array's order: the locks are taken ascending.
        ExecPg(conn, "SELECT count(pg_advisory_xact_lock(k)) FROM unnest($1::bigint[]) AS k",
               {ArrayText(keys)});
    }
    std::vector<InsertResult> results;
    results.reserve(shots.size());
    for (const ShotRecord* record : records) {
        results.push_back(connection_->inserts.AddShot(*record));
    }
    commit_sent = true;
    const PgResult commit = ExecPg(conn, "COMMIT");
    if (std::strcmp(PQcmdStatus(commit.get()), "COMMIT") != 0) {
        throw PgError(std::string("the transaction ended in ") + PQcmdStatus(commit.get()), false);
    }
    return results;
}

// Refusals are kept best effort, in a transaction of their own: a failure
// loses them, never a shot.
void PgWriter::WriteRejections(const std::vector<Rejection>& rejections) {
    try {
        if (!connection_) {
            return;
        }
        PGconn* const conn = connection_->conn.get();
        ExecPg(conn, "BEGIN");
        for (const Rejection& rejection : rejections) {
            connection_->inserts.AddRejection(rejection);
        }
        connection_->inserts.KeepLastRejections(options_.rejection_limit);
        ExecPg(conn, "COMMIT");
    } catch (const PgError& error) {
        Drop(error);
    }
}

void PgWriter::Drop(const PgError& error) {
    if (!connection_) {
        return;
    }
    if (!error.connection_lost()) {
        try {
            ExecPg(connection_->conn.get(), "ROLLBACK");
            return;
        } catch (const PgError&) {
            // fall through: start afresh
        }
    }
    connection_.reset();
}

void PgWriter::Answer(std::vector<PendingShot>& shots, std::vector<InsertResult> results) {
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

}  // namespace hlx_service
