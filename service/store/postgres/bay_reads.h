// The store's reads per bay on PostgreSQL: every bay with its figures over a
// range of receive times, and a bay's sessions. Each read seeks the index on
// (label, received_ms), so that its cost follows the bays and the range asked
// for, not the size of the store; the bays' figures are read a part of the
// range at a time for every bay at once, a handful of round trips whatever
// the number of bays. Each throws PgError.
#ifndef HLX_SERVICE_PG_BAY_READS_H
#define HLX_SERVICE_PG_BAY_READS_H

#include <libpq-fe.h>

#include <vector>

#include "shot_store.h"

namespace hlx_service {

std::vector<BaySummary> QueryPgBays(PGconn* connection, const BayQuery& query);
SessionPage QueryPgSessions(PGconn* connection, const SessionQuery& query);

}  // namespace hlx_service

#endif
