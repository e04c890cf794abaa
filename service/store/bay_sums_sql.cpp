/*
 * Builds, as text both SQLite and PostgreSQL take, every statement that creates, moves, fills and
 * reads the per-bay sums tables, from a handful of fragment builders (the row's label, floor
 * bucket, putt flag and limited value) that all statements share, so a trigger, a fill and a read
 * agree on which bucket and which values a shot has. Each statement walks BayFigureKeys() in the
 * same order, so the n, k, s, q columns it names line up with CreateBaySumsSql's table and with
 * the order BaySumsRowsSql reads them in. The row-at-a-time statements (AddToBaySumsSql,
 * UpsertIntoBaySumsSql, TakeFromBaySumsSql) share AddedSumsSql's shifted update; the set-based
 * ones reproduce what those would do row by row in id order.
 */
#include "bay_sums_sql.h"

#include <charconv>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <utility>

#include "bay_figures.h"

namespace hlx_service {

namespace {

std::string Label(const char* row) {
    return "coalesce(" + std::string(row) + ".bay, " + row + ".\"DeviceSerialNumber\")";
}

// SQL's % keeps the sign of the dividend, so the remainder is made non-negative first. With a
// width of 3600000, ms = -1 gives -1 % w = -1, then (-1 + w) % w = 3599999, and (-1 - 3599999) / w
// = -1, as BucketOf(-1, w) gives; ms = 5 gives (5 - 5) / w = 0.
std::string Bucket(const BaySumsTable& table, const char* row) {
    const std::string ms = std::string(row) + ".received_ms";
    const std::string width = std::to_string(table.width_ms);
    // Rounded down for times before 1970 too, as BucketOf does.
    return "((" + ms + " - ((" + ms + " % " + width + ") + " + width + ") % " + width + ") / " +
           width + ")";
}

std::string Putt(const char* row) {
    return "(CASE WHEN " + std::string(row) + ".\"ShotType\" = 'Putt' THEN 1 ELSE 0 END)";
}

// A key's value as the sums count it: NULL when absent or beyond `limit`
// (NaN included, which compares false in SQLite and greater than every
// number in PostgreSQL).
std::string Value(const char* row, std::string_view key, double limit) {
    const std::string column = std::string(row) + "." + BayFigureColumn(key);
    // to_chars writes the shortest text that reads back as exactly `limit`, with no locale, so the
    // SQL bound is the same double the caller gave; 32 chars hold any such text.
    char text[32];
    const auto end = std::to_chars(std::begin(text), std::end(text), limit).ptr;
    const std::string bound(text, end);
    return "(CASE WHEN " + column + " BETWEEN -" + bound + " AND " + bound + " THEN " + column +
           " END)";
}

// 1 for a value the sums count, so adding it to n counts only values that are present and within
// the limit.
std::string Counted(const std::string& value) {
    return "(CASE WHEN " + value + " IS NULL THEN 0 ELSE 1 END)";
}

// Names a sums column by a one-letter prefix and a figure key, as "n_" followed by the key.
std::string Column(const char* prefix, std::string_view key) {
    return std::string(prefix) + "_" + std::string(key);
}

// Picks the one sums row of the shot's own label, bucket and kind, the table's primary key.
std::string WhereBucketOf(const BaySumsTable& table, const char* row) {
    return " WHERE label = " + Label(row) + " AND " + table.bucket + " = " + Bucket(table, row) +
           " AND putt = " + Putt(row);
}

}  // namespace

std::string CreateBaySumsSql(const BaySumsTable& table, const BaySumsDialect& dialect) {
    // k is the one sums column without NOT NULL or a default: NULL marks a bucket that has no
    // shift yet, which AddedSumsSql and TakeFromBaySumsSql rely on. The primary key is the bucket
    // key, which the conflict clauses of the inserts need.
    std::string sql = std::string("CREATE TABLE ") + table.name + " (label TEXT NOT NULL, " +
                      table.bucket + " BIGINT NOT NULL, putt INTEGER NOT NULL, " +
                      "shots BIGINT NOT NULL DEFAULT 0";
    for (const std::string_view key : BayFigureKeys()) {
        sql += ", " + Column("n", key) + " BIGINT NOT NULL DEFAULT 0, " + Column("k", key) + " " +
               dialect.real + ", " + Column("s", key) + " " + dialect.real +
               " NOT NULL DEFAULT 0, " + Column("q", key) + " " + dialect.real +
               " NOT NULL DEFAULT 0";
    }
    return sql + ", PRIMARY KEY (label, " + table.bucket + ", putt))" + dialect.table_suffix +
           ";\n";
}

std::string CountedRowSql(const char* row) {
    return std::string(row) + ".repeat_of IS NULL AND " + Label(row) + " IS NOT NULL";
}

namespace {

// The assignments that add the shot `row` to a bucket's sums, whose columns
// are named after `old` (a table's name and a dot, or nothing).
std::string AddedSumsSql(const char* row, const std::string& old, double limit) {
    // `old` is empty for a plain UPDATE and the table's name for an ON CONFLICT DO UPDATE, which
    // also sees EXCLUDED. Every right side reads the row's values before the update, so s and q
    // use the old k even where k is set in the same statement.
    std::string sql = "shots = " + old + "shots + 1";
    for (const std::string_view key : BayFigureKeys()) {
        const std::string value = Value(row, key, limit);
        const std::string n = Column("n", key), k = Column("k", key), s = Column("s", key),
                          q = Column("q", key);
        // The first value a bucket gets is its shift, so its sums start at 0.
        const std::string shifted = "(" + value + " - coalesce(" + old + k + ", " + value + "))";
        // A NULL value leaves k as it was and adds nothing to s and q. Starting from k NULL,
        // values 10 then 13 give k = 10, s = 0 + 3 = 3, q = 0 + 9 = 9.
        sql += ", " + n + " = " + old + n + " + " + Counted(value) + ", " + k + " = coalesce(" +
               old + k + ", " + value + "), " + s + " = " + old + s + " + coalesce(" + shifted +
               ", 0), " + q + " = " + old + q + " + coalesce(" + shifted + " * " + shifted + ", 0)";
    }
    return sql;
}

}  // namespace

std::string AddToBaySumsSql(const BaySumsTable& table, const char* row,
                            const BaySumsDialect& dialect, double limit) {
    // The insert only makes sure the bucket's row exists, with shots, n, s and q at 0 and k NULL;
    // the update then adds the shot to it, new or old.
    return std::string(dialect.insert_new) + " INTO " + table.name + " (label, " + table.bucket +
           ", putt) VALUES (" + Label(row) + ", " + Bucket(table, row) + ", " + Putt(row) + ")" +
           dialect.on_conflict + ";\nUPDATE " + table.name + " SET " +
           AddedSumsSql(row, "", limit) + WhereBucketOf(table, row) + ";\n";
}

std::string UpsertIntoBaySumsSql(const BaySumsTable& table, const char* row, double limit) {
    std::string columns = std::string("label, ") + table.bucket + ", putt, shots";
    // A bucket's first shot is its own shift, so it goes in with k = its value and s = q = 0, as
    // AddedSumsSql would give on an empty row.
    std::string values = Label(row) + ", " + Bucket(table, row) + ", " + Putt(row) + ", 1";
    for (const std::string_view key : BayFigureKeys()) {
        const std::string value = Value(row, key, limit);
        columns += ", " + Column("n", key) + ", " + Column("k", key) + ", " + Column("s", key) +
                   ", " + Column("q", key);
        values += ", " + Counted(value) + ", " + value + ", 0, 0";
    }
    // The table's name qualifies the old columns so they are not taken for EXCLUDED's.
    return std::string("INSERT INTO ") + table.name + " (" + columns + ") VALUES (" + values +
           ") ON CONFLICT (label, " + table.bucket + ", putt) DO UPDATE SET " +
           AddedSumsSql(row, std::string(table.name) + ".", limit) + ";\n";
}

namespace {

// A row's bucket key, `x`'s columns.
std::string BucketKeySql(const std::string& bucket, const char* x) {
    return std::string(x) + ".label, " + x + "." + bucket + ", " + x + ".putt";
}

std::string SameBucketSql(const std::string& bucket, const char* x, const char* y) {
    return std::string(x) + ".label = " + y + ".label AND " + x + "." + bucket + " = " + y + "." +
           bucket + " AND " + x + ".putt = " + y + ".putt";
}

// The start of the select of an insert's rows "a" by bucket, with their ids;
// each value's column follows.
std::string CountedRowsSql(const BaySumsTable& table) {
    // a.id comes along so the shift can be taken from the earliest new row of a bucket.
    return "SELECT " + Label("a") + " AS label, " + Bucket(table, "a") + " AS " + table.bucket +
           ", " + Putt("a") + " AS putt, a.id";
}

}  // namespace

std::string AddRowsToBaySumsSql(const BaySumsTable& table, const char* rows, double limit) {
    const std::string bucket = table.bucket;
    const std::string from = " FROM " + std::string(rows) + " a WHERE " + CountedRowSql("a");
    const std::string group = "label, " + bucket + ", putt";
    const auto key_of = [&](const char* x) { return BucketKeySql(bucket, x); };
    const auto same_bucket = [&](const char* x, const char* y) {
        return SameBucketSql(bucket, x, y);
    };
    // The first statement adds any missing bucket rows, so the inner join with d below finds every
    // bucket; the second updates them once each from t.
    std::string counted = CountedRowsSql(table);
    // Per bucket: its new shots, and the shift each value gets (the
    // bucket's own, or else the first of its new values in the order the
    // rows were added, as one row at a time would set it).
    std::string shifts = "SELECT " + key_of("r") + ", count(*) AS shots";
    std::string sums = "SELECT " + key_of("g") + ", min(g.shots) AS shots";
    std::string update = "UPDATE " + std::string(table.name) + " d SET shots = d.shots + t.shots";
    for (const std::string_view key : BayFigureKeys()) {
        const std::string v = Column("v", key), n = Column("n", key), k = Column("k", key),
                          s = Column("s", key), q = Column("q", key);
        counted += ", " + Value("a", key, limit) + " AS " + v;
        // d joins at most one row per bucket key, so min(d.k) is that row's shift, or NULL when
        // the bucket has none yet.
        shifts += ", count(r." + v + ") AS " + n + ", coalesce(min(d." + k + "), (array_agg(r." +
                  v + " ORDER BY r.id) FILTER (WHERE r." + v + " IS NOT NULL))[1]) AS " + k;
        const std::string shifted = "(r." + v + " - g." + k + ")";
        // g is joined back to each of its rows in r, so its per-bucket figures repeat and min
        // takes them back. sum over no present values is NULL, hence coalesce to 0.
        sums += ", min(g." + n + ") AS " + n + ", min(g." + k + ") AS " + k + ", coalesce(sum(" +
                shifted + "), 0) AS " + s + ", coalesce(sum(" + shifted + " * " + shifted +
                "), 0) AS " + q;
        // k takes t.k, which is the bucket's old shift wherever it had one, so the old s and q
        // stay measured from the same shift.
        update += ", " + n + " = d." + n + " + t." + n + ", " + k + " = t." + k + ", " + s +
                  " = d." + s + " + t." + s + ", " + q + " = d." + q + " + t." + q;
    }
    return "INSERT INTO " + std::string(table.name) + " (" + group + ") SELECT DISTINCT " +
           Label("a") + ", " + Bucket(table, "a") + ", " + Putt("a") + from +
           " ON CONFLICT DO NOTHING;\nWITH r AS (" + counted + from + "), g AS (" + shifts +
           " FROM r JOIN " + table.name + " d ON " + same_bucket("d", "r") + " GROUP BY " +
           key_of("r") + "), t AS (" + sums + " FROM g JOIN r ON " + same_bucket("r", "g") +
           " GROUP BY " + key_of("g") + ") " + update + " FROM t WHERE " + same_bucket("d", "t") +
           ";\n";
}

std::string UpsertRowsIntoBaySumsSql(const BaySumsTable& table, const char* rows, double limit) {
    const std::string bucket = table.bucket;
    const std::string name = table.name;
    const std::string from = " FROM " + std::string(rows) + " a WHERE " + CountedRowSql("a");
    const auto key_of = [&](const char* x) { return BucketKeySql(bucket, x); };
    const auto same_bucket = [&](const char* x, const char* y) {
        return SameBucketSql(bucket, x, y);
    };
    // Unlike AddRowsToBaySumsSql it needs no separate insert: the left join gives a NULL d.k for a
    // bucket without a row, and the ON CONFLICT either inserts the bucket's row or adds to it.
    std::string counted = CountedRowsSql(table);
    // Per bucket: its new shots, and the shift each value gets (the
    // bucket's own, or else the first of its new values in id order, as one
    // row at a time would set it). The first value is the least of the
    // pairs (id, value): no sort per bucket and value, as an ordered
    // aggregate would make.
    std::string shifts = "SELECT " + key_of("r") + ", count(*) AS shots";
    std::string sums = "SELECT " + key_of("g") + ", min(g.shots)";
    std::string columns = "label, " + bucket + ", putt, shots";
    std::string added = "shots = " + name + ".shots + EXCLUDED.shots";
    for (const std::string_view key : BayFigureKeys()) {
        const std::string v = Column("v", key), n = Column("n", key), k = Column("k", key),
                          s = Column("s", key), q = Column("q", key);
        counted += ", " + Value("a", key, limit) + " AS " + v;
        // Arrays compare element by element, so the least [id, value] pair is the one with the
        // lowest id, and [2] is that row's value.
        shifts += ", count(r." + v + ") AS " + n + ", coalesce(min(d." + k +
                  "), (min(ARRAY[r.id::double precision, r." + v + "]) FILTER (WHERE r." + v +
                  " IS NOT NULL))[2]) AS " + k;
        const std::string shifted = "(r." + v + " - g." + k + ")";
        // The selected columns carry no aliases: INSERT maps them by position onto `columns`,
        // built in the same key order.
        sums += ", min(g." + n + "), min(g." + k + "), coalesce(sum(" + shifted +
                "), 0), coalesce(sum(" + shifted + " * " + shifted + "), 0)";
        columns += ", " + n + ", " + k + ", " + s + ", " + q;
        added += ", " + n + " = " + name + "." + n + " + EXCLUDED." + n + ", " + k +
                 " = EXCLUDED." + k + ", " + s + " = " + name + "." + s + " + EXCLUDED." + s +
                 ", " + q + " = " + name + "." + q + " + EXCLUDED." + q;
    }
    // Grouping by the bucket key gives each bucket one row, so the upsert never meets the same
    // target row twice in one statement.
    return "WITH r AS (" + counted + from + "), g AS (" + shifts + " FROM r LEFT JOIN " + name +
           " d ON " + same_bucket("d", "r") + " GROUP BY " + key_of("r") + ") INSERT INTO " + name +
           " (" + columns + ") " + sums + " FROM g JOIN r ON " + same_bucket("r", "g") +
           " GROUP BY " + key_of("g") + " ON CONFLICT (label, " + bucket +
           ", putt) DO UPDATE SET " + added + ";\n";
}

std::string TakeFromBaySumsSql(const BaySumsTable& table, const char* row, double limit) {
    std::string sql = std::string("UPDATE ") + table.name + " SET shots = shots - 1";
    for (const std::string_view key : BayFigureKeys()) {
        const std::string value = Value(row, key, limit);
        const std::string n = Column("n", key), k = Column("k", key);
        // Uses the bucket's current k, the same shift the value was added with, so s and q lose
        // exactly what it added. With k = 10, s = 3, q = 9, taking 13 leaves s = 0, q = 0; taking
        // 10 leaves s = 3, q = 9, still right for 13 alone.
        const std::string shifted = "(" + value + " - " + k + ")";
        // A bucket left without values starts afresh: no rounding left behind.
        const std::string emptied = "(" + n + " - " + Counted(value) + " = 0)";
        sql += ", " + n + " = " + n + " - " + Counted(value) + ", " + k + " = CASE WHEN " +
               emptied + " THEN NULL ELSE " + k + " END, ";
        // Only the s assignment is followed by a comma; the next key's loop starts with its own.
        for (const auto& [sum, term] : {std::pair{Column("s", key), shifted},
                                        std::pair{Column("q", key), shifted + " * " + shifted}}) {
            sql += sum + " = CASE WHEN " + emptied + " THEN 0 ELSE " + sum + " - coalesce(" + term +
                   ", 0) END" + (sum[0] == 's' ? ", " : "");
        }
    }
    // The bucket row is assumed to exist, as it does for a shot AddToBaySumsSql or a fill once
    // counted.
    return sql + WhereBucketOf(table, row) + ";\n";
}

std::string SummedColumnList() {
    // The columns whose change can move a shot's label, bucket, kind, counting or values, that is
    // every column the statements above read from a shot.
    std::string list = "bay, \"DeviceSerialNumber\", received_ms, repeat_of, \"ShotType\"";
    for (const std::string_view key : BayFigureKeys()) {
        list += ", " + BayFigureColumn(key);
    }
    return list;
}

std::string FillBaySumsSql(const BaySumsTable& table, double limit, const std::string& where) {
    const std::string bucket = table.bucket;
    std::string counted = "SELECT " + Label("shots") + " AS label, " + Bucket(table, "shots") +
                          " AS " + bucket + ", " + Putt("shots") + " AS putt";
    // A filled bucket is shifted by the mean of its values, so its s is near 0 and q is the
    // spread. avg over no present values is NULL, leaving k NULL and, by the coalesce, s and q 0.
    std::string means = "SELECT label, " + bucket + ", putt, count(*) AS shots";
    std::string columns = "label, " + bucket + ", putt, shots";
    // means is joined to each of its bucket's rows, so its figures repeat and max takes them back.
    std::string sums = "SELECT m.label, m." + bucket + ", m.putt, max(m.shots)";
    for (const std::string_view key : BayFigureKeys()) {
        const std::string v = Column("v", key), n = Column("n", key), k = Column("k", key);
        counted += ", " + Value("shots", key, limit) + " AS " + v;
        means += ", count(" + v + ") AS " + n + ", avg(" + v + ") AS " + k;
        columns += ", " + n + ", " + k + ", " + Column("s", key) + ", " + Column("q", key);
        const std::string shifted = "(r." + v + " - m." + k + ")";
        sums += ", max(m." + n + "), max(m." + k + "), coalesce(sum(" + shifted +
                "), 0), coalesce(sum(" + shifted + " * " + shifted + "), 0)";
    }
    // `where` is appended after the counted-row test, so it must start with " AND ".
    counted += " FROM shots WHERE " + CountedRowSql("shots") + where;
    return "WITH counted AS (" + counted + "), means AS (" + means +
           " FROM counted GROUP BY label, " + bucket + ", putt) INSERT INTO " + table.name + " (" +
           columns + ") " + sums + " FROM means m JOIN counted r ON r.label = m.label AND r." +
           bucket + " = m." + bucket + " AND r.putt = m.putt GROUP BY m.label, m." + bucket +
           ", m.putt;\n";
}

std::string SummedShotsSql(const BaySumsTable& table) {
    // sum over an empty table is NULL; coalesce makes it 0.
    return std::string("SELECT coalesce(sum(shots), 0) FROM ") + table.name;
}

std::string BaySumsFilledLine(const BaySumsTable& table, std::int64_t shots, double seconds) {
    char took[32];
    // One decimal: 2.345 seconds becomes "2.3", as in "bays: summed 1200 stored shots by bay and
    // day in 2.3 s".
    std::snprintf(took, sizeof took, "%.1f", seconds);
    return "bays: summed " + std::to_string(shots) + " stored shots by bay and " + table.bucket +
           " in " + took + " s";
}

std::vector<BaySumsTable> FilledSums(std::int64_t found, std::int64_t version,
                                     std::int64_t refilled) {
    std::vector<BaySumsTable> filled;
    // `found` 0 is a new database and fills nothing. With found 4, version 5 and refilled 7, only
    // bay_hours is filled (5 is crossed, 4 is not); with found 3, version 7, refilled 7, the
    // refill step is crossed and both are.
    for (const auto& [since, table] : {std::pair{4, kBayDays}, std::pair{5, kBayHours}}) {
        const bool refill = found < refilled && version >= refilled;
        if (found > 0 && ((found < since && version >= since) || refill)) {
            filled.push_back(table);
        }
    }
    return filled;
}

std::string BaySumsRowsSql(const BaySumsTable& table) {
    std::string sql = "SELECT putt, shots";
    for (const std::string_view key : BayFigureKeys()) {
        sql += ", " + Column("n", key) + ", " + Column("k", key) + ", " + Column("s", key) + ", " +
               Column("q", key);
    }
    // The half-open range [?2, ?3) is of bucket numbers, not milliseconds; the columns come in
    // BayFigureKeys() order, four per key.
    return sql + " FROM " + table.name + " WHERE label = ?1 AND " + table.bucket + " >= ?2 AND " +
           table.bucket + " < ?3";
}

}  // namespace hlx_service
