#include "sqlite/pruner.h"

#include "prune_sql.h"
#include "shot_store.h"
#include "sqlite/schema.h"

namespace hlx_service {

std::int64_t SqlitePruner::DeleteBatch(std::int64_t cutoff_ms, int batch) {
    const std::lock_guard<std::mutex> lock(mutex_);
    try {
        if (!db_) {
            SqliteDb db = OpenSqlite(location_, false, busy_timeout_ms_);
            ApplyWriterSettings(db.get());
            db_ = std::move(db);
        }
        return Delete(db_->get(), cutoff_ms, batch);
    } catch (const SqliteError& error) {
        if (db_) {
            sqlite3_exec(db_->get(), "ROLLBACK", nullptr, nullptr, nullptr);
            if (sqlite3_get_autocommit(db_->get()) == 0) {
                db_.reset();  // still inside the transaction: start afresh
            }
        }
        throw StoreWriteError(std::string("cannot delete old shots: ") + error.what());
    }
}

std::int64_t SqlitePruner::Delete(sqlite3* db, std::int64_t cutoff_ms, int batch) {
    // IMMEDIATE: the write lock is taken at once, as the writer takes it, so
    // neither has to give up a transaction half done.
    ExecSqlite(db, "BEGIN IMMEDIATE");
    std::int64_t removed = 0;
    {
        const SqliteStmt old = PrepareSqlite(db, DeleteOldShotsSql('?'), false);
        BindInt(old.get(), 1, cutoff_ms);
        BindInt(old.get(), 2, batch);
        StepSqlite(old.get());
        removed += sqlite3_changes64(db);
        const SqliteStmt repeats = PrepareSqlite(db, DeleteOrphanRepeatsSql('?'), false);
        BindInt(repeats.get(), 1, cutoff_ms);
        StepSqlite(repeats.get());
        removed += sqlite3_changes64(db);
    }
    ExecSqlite(db, "COMMIT");
    return removed;
}

}  // namespace hlx_service
