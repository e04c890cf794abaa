// Commits to an SQLite database by any connection but the watch's own: this
// process's writer and pruner, and another program's (the sqlite3 tool, a
// script) alike. Seen through PRAGMA data_version on a read-only connection
// kept for it, which reads the write-ahead log's header and no table.
#ifndef HLX_SERVICE_SQLITE_CHANGE_WATCH_H
#define HLX_SERVICE_SQLITE_CHANGE_WATCH_H

#include <cstdint>
#include <mutex>
#include <optional>

#include "sqlite/handles.h"

namespace hlx_service {

class SqliteChangeWatch {
  public:
    // Throws SqliteError.
    explicit SqliteChangeWatch(const SqliteLocation& location);

    // A number that differs from any earlier one once a commit came in
    // between. Nothing when it cannot be read at once (a lock of another
    // program's): it never waits.
    std::optional<std::uint64_t> Version() const;

  private:
    mutable std::mutex mutex_;  // one statement, asked from any thread
    SqliteDb db_;
    SqliteStmt version_;  // after db_: finalized first
};

}  // namespace hlx_service

#endif
