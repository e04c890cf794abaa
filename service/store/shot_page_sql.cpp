#include "shot_page_sql.h"

#include <limits>
#include <utility>

#include "shot_flight.h"

namespace hlx_service {

ShotPageSql BuildShotPageSql(const ShotQuery& query, const std::vector<StoredMember>& members,
                             const SqlDialect& dialect, bool seek_index) {
    ShotPageSql page;
    const auto add = [&](const char* condition, std::variant<std::int64_t, std::string> value) {
        page.parameters.push_back(std::move(value));
        return " AND " + std::string(condition) + dialect.placeholder +
               std::to_string(page.parameters.size());
    };
    std::string where = " WHERE TRUE";
    if (!query.repeats) {
        where += " AND repeat_of IS NULL";
    }
    if (query.putt) {
        where += " AND " + std::string(*query.putt ? dialect.is_putt : dialect.is_not_putt);
    }
    // A unary plus keeps a planner off the column's index.
    if (query.bay) {
        where += add(seek_index ? "coalesce(bay, \"DeviceSerialNumber\") = "
                                : "+coalesce(bay, \"DeviceSerialNumber\") = ",
                     *query.bay);
    }
    if (query.device) {
        where += add(seek_index ? "\"DeviceSerialNumber\" = " : "+\"DeviceSerialNumber\" = ",
                     *query.device);
    }
    // A time filter is always a closed range, the open end bound by the
    // extreme: a one-sided range looks to SQLite's planner like most of the
    // table, and it would walk the ids instead, through every row when none
    // matches; a closed one seeks shots_by_time.
    // A unary plus keeps a planner off the column's index.
    const char* const time = seek_index ? "received_ms" : "+received_ms";
    if (query.since_ms || query.until_ms) {
        where += add((time + std::string(" >= ")).c_str(),
                     query.since_ms.value_or(std::numeric_limits<std::int64_t>::min()));
        where += add((time + std::string(" < ")).c_str(),
                     query.until_ms.value_or(std::numeric_limits<std::int64_t>::max()));
    }
    if (query.before_id) {
        where += add("id < ", *query.before_id);
    }
    // One row past the page tells whether another page follows.
    page.parameters.emplace_back(static_cast<std::int64_t>(query.limit) + 1);
    page.sql = "SELECT id, received_ms, sender, bay, repeat_of";
    for (const StoredMember& member : members) {
        page.sql += ", \"" + std::string(member.key) + "\"";
    }
    page.sql += FlightColumnList() + " FROM shots" + where + " ORDER BY id DESC LIMIT " +
                dialect.placeholder + std::to_string(page.parameters.size());
    return page;
}

}  // namespace hlx_service
