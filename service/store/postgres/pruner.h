// Takes old shots out of a PostgreSQL store on a connection of its own: on
// shots partitioned by month, every partition that holds only old shots is
// dropped whole with its days' sums; the rest goes a short transaction a
// batch, the sums kept by the trigger.
#ifndef HLX_SERVICE_PG_PRUNER_H
#define HLX_SERVICE_PG_PRUNER_H

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "postgres/handles.h"
#include "removal_count.h"

namespace hlx_service {

class PgPruner {
  public:
    // Each drop and batch adds its rows to `counted` as it commits.
    PgPruner(std::string url, RemovalCount& counted) : url_(std::move(url)), counted_(counted) {}

    // As ShotStore::DeleteReceivedBefore. Throws StoreWriteError, its text
    // free of the URL's password, with the rows of the partitions dropped
    // before the failure.
    std::int64_t DeleteBatch(std::int64_t cutoff_ms, int batch);

  private:
    // Adds each dropped partition's rows to `removed`, and counts them, once
    // its drop commits.
    void DropOldPartitions(PGconn* conn, std::int64_t cutoff_ms, std::int64_t& removed);
    std::int64_t DeleteRows(PGconn* conn, std::int64_t cutoff_ms, int batch);

    const std::string url_;
    RemovalCount& counted_;
    std::mutex mutex_;
    PgConn conn_;  // opened at the first batch, again after a failure
};

}  // namespace hlx_service

#endif
