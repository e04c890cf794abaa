#include "sqlite/change_watch.h"

namespace hlx_service {

SqliteChangeWatch::SqliteChangeWatch(const SqliteLocation& location)
    : db_(OpenSqlite(location, true, 0)),
      version_(PrepareSqlite(db_.get(), "PRAGMA data_version")) {}

std::optional<std::uint64_t> SqliteChangeWatch::Version() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    try {
        // The use's reset ends the read transaction at once, so that the
        // watch never holds a checkpoint back.
        const StatementUse use(version_.get());
        if (!StepSqlite(use.get())) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(sqlite3_column_int64(use.get(), 0));
    } catch (const SqliteError&) {
        return std::nullopt;
    }
}

}  // namespace hlx_service
