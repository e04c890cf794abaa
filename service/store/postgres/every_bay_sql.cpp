#include "postgres/every_bay_sql.h"

#include <cctype>

#include "bay_reads_sql.h"

namespace hlx_service {

namespace {

// `sql` with ?1 read from `label` and the other ?N as PostgreSQL's $N.
std::string WithLabel(const std::string& sql, const std::string& label) {
    std::string out;
    for (std::size_t at = 0; at < sql.size(); ++at) {
        const bool first =
            sql[at] == '?' && at + 1 < sql.size() && sql[at + 1] == '1' &&
            (at + 2 == sql.size() || std::isdigit(static_cast<unsigned char>(sql[at + 2])) == 0);
        if (first) {
            out += label;
            ++at;
        } else {
            out += sql[at] == '?' ? '$' : sql[at];
        }
    }
    return out;
}

constexpr char kEachLabel[] = " FROM unnest($1::text[]) WITH ORDINALITY AS l(label, place)";

}  // namespace

std::string EveryLabelSql() {
    return "WITH RECURSIVE labels(label) AS ((" + WithLabel(kFirstLabelSql, "") +
           ") UNION ALL SELECT (" + WithLabel(kNextLabelSql, "labels.label") +
           ") FROM labels WHERE labels.label IS NOT NULL)"
           " SELECT label FROM labels WHERE label IS NOT NULL";
}

std::string EveryBayHeadSql() {
    return "SELECT l.place, latest.*, (" + WithLabel(kOldestInRangeSql, "l.label") + "), (" +
           WithLabel(kNewestInRangeSql, "l.label") + ")" + kEachLabel + " CROSS JOIN LATERAL (" +
           WithLabel(kLatestSql, "l.label") + ") AS latest ORDER BY l.place";
}

std::string EveryBaySql(const std::string& per_bay) {
    return std::string("SELECT l.place, bay.*") + kEachLabel + " CROSS JOIN LATERAL (" +
           WithLabel(per_bay, "l.label") + ") AS bay";
}

}  // namespace hlx_service
