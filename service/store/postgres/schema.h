// The PostgreSQL schema, its version (the table shot_store_schema) and the
// steps that bring an older database forward. The tables, columns and
// indexes are SQLite's, typed for PostgreSQL.
#ifndef HLX_SERVICE_PG_SCHEMA_H
#define HLX_SERVICE_PG_SCHEMA_H

#include <libpq-fe.h>

#include <functional>

#include "shot_store.h"

namespace hlx_service {

inline constexpr int kPgSchemaVersion = 7;

// Runs every step from the database's version to `version` (the current one
// but in tests of the steps) in one transaction, under a session advisory
// lock, so that instances starting together migrate once. Throws
// StoreOpenError for a newer schema or another application's tables (the
// database left as it was), PgError when the server fails. `then` runs
// after the migration's commit, still under the lock. Filling the sums of a
// store that had shots, and each batch of filling them again at version 7,
// is said in `log`.
void PreparePgSchema(PGconn* connection, int version = kPgSchemaVersion,
                     const std::function<void()>& then = {}, const StoreLog& log = {});

}  // namespace hlx_service

#endif
