// The statements that take old shots out, in batches, for either engine:
// `p` is the placeholder's mark, '?' for SQLite, '$' for PostgreSQL.
#ifndef HLX_SERVICE_PRUNE_SQL_H
#define HLX_SERVICE_PRUNE_SQL_H

#include <string>

namespace hlx_service {

// Deletes up to $2 of the shots received before $1, oldest first, by the
// receive time's index.
std::string DeleteOldShotsSql(char p);

// Deletes the repeats whose first shot is gone. A repeat comes at most
// kRepeatWindowMs after its first shot, so only the window past the cutoff
// $1 is looked at; older repeats go with the old shots themselves.
std::string DeleteOrphanRepeatsSql(char p);

}  // namespace hlx_service

#endif
