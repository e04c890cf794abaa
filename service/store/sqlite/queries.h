// The store's reads in SQL: shots by filter with keyset pages, recent
// refusals. Each throws SqliteError.
#ifndef HLX_SERVICE_SQLITE_QUERIES_H
#define HLX_SERVICE_SQLITE_QUERIES_H

#include <optional>
#include <vector>

#include "shot_store.h"
#include "sqlite/read_pool.h"

namespace hlx_service {

// A page whose bay, time range or device holds at least this many shots
// walks down the ids instead of sorting what its index finds: sorting a year
// to show its newest 500 (and again for every page of a CSV) would cost more
// than the walk, which finds a page quickly among that many.
inline constexpr int kSortedTimeRangeLimit = 10'000;

ShotPage QueryShots(SqliteReadConnection& connection, const ShotQuery& query);
std::vector<Rejection> QueryRejections(SqliteReadConnection& connection, int limit);
std::optional<Rejection> QueryRejection(SqliteReadConnection& connection, std::int64_t id);

}  // namespace hlx_service

#endif
