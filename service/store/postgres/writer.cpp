#include "postgres/writer.h"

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
    queue_.PushShot(std::move(shot), std::move(done));
}

void PgWriter::AddRejection(Rejection rejection) {
    queue_.PushRejection(std::move(rejection));
}

void PgWriter::Close() {
    queue_.Close();
    if (thread_.joinable()) {
        thread_.join();
    }
    answers_.Close();  // the last batch's answers are out before Close returns
}

void PgWriter::Run() {
    std::chrono::milliseconds retry = options_.first_retry;
    std::vector<PendingShot> shots;
    std::vector<Rejection> rejections;
    for (;;) {
        if (!connection_) {
            if (!Reconnect()) {
                if (queue_.WaitForClose(retry)) {
                    return;
                }
                retry = std::min(retry * 2, options_.last_retry);
                continue;
            }
            retry = options_.first_retry;
        }
        if (!queue_.Take(options_.max_batch, shots, rejections)) {
            return;  // closing, and nothing left to write
        }
        if (!shots.empty()) {
            CommitBatch(shots);
        }
        if (!rejections.empty()) {
            WriteRejections(rejections);
        }
    }
}

bool PgWriter::Reconnect() {
    try {
        connection_ = std::make_unique<Connection>(ConnectPg(url_));
        queue_.Accept();
        return true;
    } catch (const PgError& error) {
        connection_.reset();
        InsertResult failed;
        failed.error = std::string("no connection to the database: ") + error.what();
        std::vector<PendingShot> stranded = queue_.Refuse(failed.error);
        PostAnswers(answers_, stranded, std::vector<InsertResult>(stranded.size(), failed));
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
    PostAnswers(answers_, shots, std::move(results));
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

// Everything up to COMMIT goes to the server in one round trip and runs
// there in order: BEGIN, the locks, then the shots' inserts, a statement a
// run of shots (PgInserts::Runs), each seeing the rows the ones before it
// added. COMMIT follows on its own once every
// insert has answered, so that a connection lost before it committed nothing
// for certain.
std::vector<InsertResult> PgWriter::Transaction(const std::vector<PendingShot>& shots,
                                                bool& commit_sent) {
    PGconn* const conn = connection_->conn.get();
    std::vector<const ShotRecord*> records;
    records.reserve(shots.size());
    for (const PendingShot& pending : shots) {
        records.push_back(&pending.shot);
    }
    const std::vector<std::int64_t> keys = PgInserts::LockKeys(records);
    std::vector<InsertResult> results;
    results.reserve(shots.size());
    {
        PgPipeline pipeline(conn);
        pipeline.Send("BEGIN");
        if (!keys.empty()) {
            // unnest keeps the array's order: the locks are taken ascending.
            pipeline.Send("SELECT count(pg_advisory_xact_lock(k)) FROM unnest($1::bigint[]) AS k",
                          {ArrayText(keys)});
        }
        const auto runs = PgInserts::Runs(records);
        for (const auto& run : runs) {
            connection_->inserts.SendShots(pipeline, run);
        }
        pipeline.Sync();
        pipeline.Next();  // BEGIN
        if (!keys.empty()) {
            pipeline.Next();
        }
        for (const auto& run : runs) {
            const auto run_results = PgInserts::RunResults(pipeline.Next().get(), run);
            results.insert(results.end(), run_results.begin(), run_results.end());
        }
        pipeline.Finish();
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

}  // namespace hlx_service
