// The store's reads per bay in SQL: every bay with its figures over a range
// of receive times, and a bay's sessions. Each read seeks the index on
// (label, received_ms), so its cost follows the bays and the range asked
// for, not the size of the store. Each throws SqliteError.
#ifndef HLX_SERVICE_SQLITE_BAY_READS_H
#define HLX_SERVICE_SQLITE_BAY_READS_H

#include <string>
#include <vector>

#include "bay_range.h"
#include "shot_store.h"
#include "sqlite/read_pool.h"

namespace hlx_service {

// How ReadBayRange reads the parts of a range of the bay `label`: the shots,
// the sums, the edges. Valid while `connection` and `label` are.
BayRangeReads SqliteBayRangeReads(SqliteReadConnection& connection, const std::string& label);

std::vector<BaySummary> QueryBays(SqliteReadConnection& connection, const BayQuery& query);
SessionPage QuerySessions(SqliteReadConnection& connection, const SessionQuery& query);

}  // namespace hlx_service

#endif
