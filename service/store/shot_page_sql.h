// The statement that reads a page of shots, for any engine: only fixed
// conditions enter its text, every value of the query is a parameter.
#ifndef HLX_SERVICE_SHOT_PAGE_SQL_H
#define HLX_SERVICE_SHOT_PAGE_SQL_H

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "shot_store.h"
#include "stored_members.h"

namespace hlx_service {

// True for a putt (a NULL ShotType is none), as the index shots_by_kind
// holds it. Written so that PostgreSQL keeps its negation as NOT of it (an
// IS NOT DISTINCT FROM would become IS DISTINCT FROM, which no index holds).
#define HLX_IS_PUTT "(coalesce(\"ShotType\" = 'Putt', FALSE))"
inline constexpr char kIsPuttSql[] = HLX_IS_PUTT;

// How an engine writes what differs.
struct SqlDialect {
    char placeholder;         // before a parameter's number: '?' or '$'
    const char* is_putt;      // a condition true for putts only, NULL ShotType included
    const char* is_not_putt;  // its opposite
};

struct ShotPageSql {
    // id, received_ms, sender, bay, repeat_of, then the members' columns in
    // the order of `members`, then the flight columns (kFlightColumns); one
    // row past the page, newest first.
    std::string sql;
    std::vector<std::variant<std::int64_t, std::string>> parameters;  // $1, $2, ...
};

inline constexpr int kFirstMemberColumn = 5;

// For query.limit >= 1. With `seek_index` the bay and time filters may seek
// their indexes (shots_by_bay, shots_by_time), whose rows are then sorted by
// id; without, they only filter the walk down the ids (for a range too large
// to sort a page from).
ShotPageSql BuildShotPageSql(const ShotQuery& query, const std::vector<StoredMember>& members,
                             const SqlDialect& dialect, bool seek_index = true);

}  // namespace hlx_service

#endif
