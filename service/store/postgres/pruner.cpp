#include "postgres/pruner.h"

#include <limits>
#include <optional>
#include <vector>

#include "bay_sums_sql.h"
#include "postgres/url.h"
#include "prune_sql.h"
#include "shot_store.h"

namespace hlx_service {

namespace {

// The partitions of shots and the bounds of their receive times, from and
// to; from is NULL for MINVALUE, to for the default partition. The name
// comes quoted as an identifier.
constexpr char kPartitionsSql[] = R"sql(
SELECT name,
       nullif(substring(bound FROM 'FROM \(''?(-?[0-9]+|MINVALUE)'), 'MINVALUE')::bigint,
       substring(bound FROM 'TO \(''?(-?[0-9]+)')::bigint
FROM (SELECT c.oid::regclass::text AS name, pg_get_expr(c.relpartbound, c.oid) AS bound
      FROM pg_inherits AS i JOIN pg_class AS c ON c.oid = i.inhrelid
      WHERE i.inhparent = 'shots'::regclass) AS partitions
)sql";

struct Partition {
    std::string name;
    std::optional<std::int64_t> from;  // none: no lower bound
    std::int64_t to = 0;
};

// Partitions that hold only shots received before the cutoff and whole UTC
// days (so whole hours), so that their sums go with them and no other
// shot's.
std::vector<Partition> OldPartitions(PGconn* conn, std::int64_t cutoff_ms) {
    const PgResult result = ExecPg(conn, kPartitionsSql);
    std::vector<Partition> old;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        const std::optional<std::int64_t> to = PgOptionalInt(result.get(), row, 2);
        const std::optional<std::int64_t> from = PgOptionalInt(result.get(), row, 1);
        if (to && *to <= cutoff_ms && *to % kDayMs == 0 && (!from || *from % kDayMs == 0)) {
            old.push_back({PgText(result.get(), row, 0), from, *to});
        }
    }
    return old;
}

}  // namespace

std::int64_t PgPruner::DeleteBatch(std::int64_t cutoff_ms, int batch) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Each drop and the batch commit on their own: what the earlier ones
    // removed is gone even when a later one fails, and the error says so.
    std::int64_t removed = 0;
    try {
        if (!conn_) {
            conn_ = ConnectPg(url_);
        }
        DropOldPartitions(conn_.get(), cutoff_ms, removed);
        return removed + counted_.Add(DeleteRows(conn_.get(), cutoff_ms, batch));
    } catch (const PgError& error) {
        conn_.reset();  // whatever transaction was open ends with the session
        throw StoreWriteError("cannot delete old shots: " + WithoutPassword(error.what(), url_),
                              removed);
    }
}

void PgPruner::DropOldPartitions(PGconn* conn, std::int64_t cutoff_ms, std::int64_t& removed) {
    for (const Partition& partition : OldPartitions(conn, cutoff_ms)) {
        ExecPg(conn, "BEGIN");
        // Dropping locks shots as a whole: past this, give up until the
        // next run rather than hold posts back.
        ExecPg(conn, "SET LOCAL lock_timeout = '5s'");
        const PgResult count = ExecPg(conn, "SELECT count(*) FROM " + partition.name);
        ExecPg(conn, "DROP TABLE " + partition.name);
        // No trigger fires for a dropped table: its days' and hours' sums go
        // here.
        for (const BaySumsTable& sums : {kBayDays, kBayHours}) {
            ExecPg(conn,
                   std::string("DELETE FROM ") + sums.name + " WHERE " + sums.bucket +
                       " >= $1 AND " + sums.bucket + " < $2",
                   {PgNumber(partition.from ? BucketOf(*partition.from, sums.width_ms)
                                            : std::numeric_limits<std::int64_t>::min()),
                    PgNumber(BucketOf(partition.to, sums.width_ms))});
        }
        ExecPg(conn, "COMMIT");
        removed += counted_.Add(PgInt(count.get(), 0, 0));
    }
}

std::int64_t PgPruner::DeleteRows(PGconn* conn, std::int64_t cutoff_ms, int batch) {
    ExecPg(conn, "BEGIN");
    const PgResult old =
        ExecPg(conn, DeleteOldShotsSql('$'), {PgNumber(cutoff_ms), PgNumber(std::int64_t{batch})});
    const PgResult repeats = ExecPg(conn, DeleteOrphanRepeatsSql('$'), {PgNumber(cutoff_ms)});
    ExecPg(conn, "COMMIT");
    return std::stoll(PQcmdTuples(old.get())) + std::stoll(PQcmdTuples(repeats.get()));
}

}  // namespace hlx_service
