// Takes old shots out of a SQLite store on a connection of its own, a short
// transaction a batch, so that the writer waits for one batch at most.
#ifndef HLX_SERVICE_SQLITE_PRUNER_H
#define HLX_SERVICE_SQLITE_PRUNER_H

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "sqlite/handles.h"

namespace hlx_service {

class SqlitePruner {
  public:
    SqlitePruner(SqliteLocation location, int busy_timeout_ms)
        : location_(std::move(location)), busy_timeout_ms_(busy_timeout_ms) {}

    // One batch, as ShotStore::DeleteReceivedBefore. Throws StoreWriteError.
    std::int64_t DeleteBatch(std::int64_t cutoff_ms, int batch);

  private:
    std::int64_t Delete(sqlite3* db, std::int64_t cutoff_ms, int batch);

    const SqliteLocation location_;
    const int busy_timeout_ms_;
    std::mutex mutex_;
    std::optional<SqliteDb> db_;  // opened at the first batch, again after a failure
};

}  // namespace hlx_service

#endif
