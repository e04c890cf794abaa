// The statements of the per-bay reads, in SQL that SQLite and PostgreSQL
// both take; ?1, ?2, ... are the parameters (PostgreSQL's $1, $2, ...).
// Each seeks the index on (label, received_ms), written as the index is.
#ifndef HLX_SERVICE_BAY_READS_SQL_H
#define HLX_SERVICE_BAY_READS_SQL_H

#include <string>
#include <string_view>

#include "bay_figures.h"

namespace hlx_service {

// A bay's label: its mapped name, or else the device serial.
#define HLX_LABEL "coalesce(bay, \"DeviceSerialNumber\")"

// The bay's index from version 5: repeat_of rides in it, so that a read
// that leaves repeats out tests each entry in the index rather than in its
// row (a device that re-posts its last shot a thousand times would
// otherwise cost each such read a thousand row lookups).
inline constexpr char kCoveredBayIndexSql[] =
    "DROP INDEX shots_by_bay;\n"
    "CREATE INDEX shots_by_bay ON shots (" HLX_LABEL ", received_ms, repeat_of);\n";

// Bay labels in order, one index seek each: the first, then the one after ?1.
inline constexpr char kFirstLabelSql[] =
    "SELECT " HLX_LABEL " FROM shots WHERE " HLX_LABEL " >= '' ORDER BY 1 LIMIT 1";
inline constexpr char kNextLabelSql[] =
    "SELECT " HLX_LABEL " FROM shots WHERE " HLX_LABEL " > ?1 ORDER BY 1 LIMIT 1";
// The bay's last shot that is not a repeat, and whether its label is mapped.
inline constexpr char kLatestSql[] =
    "SELECT received_ms, bay IS NOT NULL FROM shots WHERE " HLX_LABEL
    " = ?1 AND repeat_of IS NULL ORDER BY received_ms DESC LIMIT 1";
// Rows for SessionSplitter, newest first: time, putt, repeat.
inline constexpr char kSessionRowsSql[] =
    "SELECT received_ms, \"ShotType\" IS NOT DISTINCT FROM 'Putt', repeat_of IS NOT NULL"
    " FROM shots WHERE " HLX_LABEL " = ?1 AND received_ms < ?2 ORDER BY received_ms DESC";

// The bay's oldest and newest shot that is not a repeat in [?2, ?3).
#define HLX_IN_RANGE                                 \
    "SELECT received_ms FROM shots WHERE " HLX_LABEL \
    " = ?1 AND received_ms >= ?2 AND received_ms < ?3 AND repeat_of IS NULL ORDER BY received_ms"
inline constexpr char kOldestInRangeSql[] = HLX_IN_RANGE " LIMIT 1";
inline constexpr char kNewestInRangeSql[] = HLX_IN_RANGE " DESC LIMIT 1";
#undef HLX_IN_RANGE

// Rows for BayFigures over [?2, ?3): time, putt, then the BayFigureKeys().
inline std::string FigureRowsSql() {
    std::string sql = "SELECT received_ms, \"ShotType\" IS NOT DISTINCT FROM 'Putt'";
    for (const std::string_view key : BayFigureKeys()) {
        sql += ", " + BayFigureColumn(key);
    }
    return sql + " FROM shots WHERE " HLX_LABEL
                 " = ?1 AND received_ms >= ?2 AND received_ms < ?3 AND repeat_of IS NULL";
}

#undef HLX_LABEL

}  // namespace hlx_service

#endif
