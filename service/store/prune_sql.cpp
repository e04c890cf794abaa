#include "prune_sql.h"

#include "shot_store.h"

namespace hlx_service {

std::string DeleteOldShotsSql(char p) {
    const std::string cutoff = std::string(1, p) + "1";
    const std::string batch = std::string(1, p) + "2";
    return "DELETE FROM shots WHERE id IN (SELECT id FROM shots WHERE received_ms < " + cutoff +
           " ORDER BY received_ms LIMIT " + batch + ")";
}

std::string DeleteOrphanRepeatsSql(char p) {
    const std::string cutoff = std::string(1, p) + "1";
    return "DELETE FROM shots WHERE received_ms >= " + cutoff + " AND received_ms <= " + cutoff +
           " + " + std::to_string(kRepeatWindowMs) +
           " AND repeat_of IS NOT NULL AND NOT EXISTS "
           "(SELECT 1 FROM shots AS earlier WHERE earlier.id = shots.repeat_of)";
}

}  // namespace hlx_service
