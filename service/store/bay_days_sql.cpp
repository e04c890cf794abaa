#include "bay_days_sql.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "bay_figures.h"

namespace hlx_service {

namespace {

std::string Label(const char* row) {
    return "coalesce(" + std::string(row) + ".bay, " + row + ".\"DeviceSerialNumber\")";
}

std::string Day(const char* row) {
    const std::string ms = std::string(row) + ".received_ms";
    const std::string day = std::to_string(kDayMs);
    // Rounded down for times before 1970 too, as DayOf does.
    return "((" + ms + " - ((" + ms + " % " + day + ") + " + day + ") % " + day + ") / " + day +
           ")";
}

std::string Putt(const char* row) {
    return "(CASE WHEN " + std::string(row) + ".\"ShotType\" = 'Putt' THEN 1 ELSE 0 END)";
}

// A key's value as the sums count it: NULL when absent or not finite, as
// BayFigures leaves those out.
std::string Value(const char* row, std::string_view key) {
    const std::string column = std::string(row) + "." + BayFigureColumn(key);
    return "(CASE WHEN " + column + " BETWEEN -1e308 AND 1e308 THEN " + column + " END)";
}

std::string Counted(const std::string& value) {
    return "(CASE WHEN " + value + " IS NULL THEN 0 ELSE 1 END)";
}

std::string Column(const char* prefix, std::string_view key) {
    return std::string(prefix) + "_" + std::string(key);
}

std::string WhereDayOf(const char* row) {
    return " WHERE label = " + Label(row) + " AND day = " + Day(row) + " AND putt = " + Putt(row);
}

}  // namespace

std::string CreateBayDaysSql(const BayDaysDialect& dialect) {
    std::string sql =
        "CREATE TABLE bay_days (label TEXT NOT NULL, day BIGINT NOT NULL, putt INTEGER NOT NULL, "
        "shots BIGINT NOT NULL DEFAULT 0";
    for (const std::string_view key : BayFigureKeys()) {
        sql += ", " + Column("n", key) + " BIGINT NOT NULL DEFAULT 0, " + Column("k", key) + " " +
               dialect.real + ", " + Column("s", key) + " " + dialect.real +
               " NOT NULL DEFAULT 0, " + Column("q", key) + " " + dialect.real +
               " NOT NULL DEFAULT 0";
    }
    return sql + ", PRIMARY KEY (label, day, putt))" + dialect.table_suffix + ";\n";
}

std::string CountedRowSql(const char* row) {
    return std::string(row) + ".repeat_of IS NULL AND " + Label(row) + " IS NOT NULL";
}

std::string AddToBayDaySql(const char* row, const BayDaysDialect& dialect) {
    std::string sql = std::string(dialect.insert_new) +
                      " INTO bay_days (label, day, putt) VALUES (" + Label(row) + ", " + Day(row) +
                      ", " + Putt(row) + ")" + dialect.on_conflict +
                      ";\nUPDATE bay_days SET shots = shots + 1";
    for (const std::string_view key : BayFigureKeys()) {
        const std::string value = Value(row, key);
        const std::string k = Column("k", key);
        // The first value a day gets is its shift, so its sums start at 0.
        const std::string shifted = "(" + value + " - coalesce(" + k + ", " + value + "))";
        sql += ", " + Column("n", key) + " = " + Column("n", key) + " + " + Counted(value) + ", " +
               k + " = coalesce(" + k + ", " + value + "), " + Column("s", key) + " = " +
               Column("s", key) + " + coalesce(" + shifted + ", 0), " + Column("q", key) + " = " +
               Column("q", key) + " + coalesce(" + shifted + " * " + shifted + ", 0)";
    }
    return sql + WhereDayOf(row) + ";\n";
}

std::string AddRowsToBayDaysSql(const char* rows) {
    const std::string from = " FROM " + std::string(rows) + " a WHERE " + CountedRowSql("a");
    const std::string group = "label, day, putt";
    const auto key_of = [](const char* x) {
        return std::string(x) + ".label, " + x + ".day, " + x + ".putt";
    };
    const auto same_day = [](const char* x, const char* y) {
        return std::string(x) + ".label = " + y + ".label AND " + x + ".day = " + y + ".day AND " +
               x + ".putt = " + y + ".putt";
    };
    std::string counted = "SELECT " + Label("a") + " AS label, " + Day("a") + " AS day, " +
                          Putt("a") + " AS putt, a.id";
    // Per day: its new shots, and the shift each value gets (the day's own,
    // or else the first of its new values in the order the rows were added).
    std::string shifts = "SELECT " + key_of("r") + ", count(*) AS shots";
    std::string sums = "SELECT " + key_of("g") + ", min(g.shots) AS shots";
    std::string update = "UPDATE bay_days d SET shots = d.shots + t.shots";
    for (const std::string_view key : BayFigureKeys()) {
        const std::string v = Column("v", key), n = Column("n", key), k = Column("k", key),
                          s = Column("s", key), q = Column("q", key);
        counted += ", " + Value("a", key) + " AS " + v;
        shifts += ", count(r." + v + ") AS " + n + ", coalesce(min(d." + k + "), (array_agg(r." +
                  v + " ORDER BY r.id) FILTER (WHERE r." + v + " IS NOT NULL))[1]) AS " + k;
        const std::string shifted = "(r." + v + " - g." + k + ")";
        sums += ", min(g." + n + ") AS " + n + ", min(g." + k + ") AS " + k + ", coalesce(sum(" +
                shifted + "), 0) AS " + s + ", coalesce(sum(" + shifted + " * " + shifted +
                "), 0) AS " + q;
        update += ", " + n + " = d." + n + " + t." + n + ", " + k + " = t." + k + ", " + s +
                  " = d." + s + " + t." + s + ", " + q + " = d." + q + " + t." + q;
    }
    return "INSERT INTO bay_days (" + group + ") SELECT DISTINCT " + Label("a") + ", " + Day("a") +
           ", " + Putt("a") + from + " ON CONFLICT DO NOTHING;\nWITH r AS (" + counted + from +
           "), g AS (" + shifts + " FROM r JOIN bay_days d ON " + same_day("d", "r") +
           " GROUP BY " + key_of("r") + "), t AS (" + sums + " FROM g JOIN r ON " +
           same_day("r", "g") + " GROUP BY " + key_of("g") + ") " + update + " FROM t WHERE " +
           same_day("d", "t") + ";\n";
}

std::string TakeFromBayDaySql(const char* row) {
    std::string sql = "UPDATE bay_days SET shots = shots - 1";
    for (const std::string_view key : BayFigureKeys()) {
        const std::string value = Value(row, key);
        const std::string n = Column("n", key), k = Column("k", key);
        const std::string shifted = "(" + value + " - " + k + ")";
        // A day left without values starts afresh: no rounding left behind.
        const std::string emptied = "(" + n + " - " + Counted(value) + " = 0)";
        sql += ", " + n + " = " + n + " - " + Counted(value) + ", " + k + " = CASE WHEN " +
               emptied + " THEN NULL ELSE " + k + " END, ";
        for (const auto& [sum, term] : {std::pair{Column("s", key), shifted},
                                        std::pair{Column("q", key), shifted + " * " + shifted}}) {
            sql += sum + " = CASE WHEN " + emptied + " THEN 0 ELSE " + sum + " - coalesce(" + term +
                   ", 0) END" + (sum[0] == 's' ? ", " : "");
        }
    }
    return sql + WhereDayOf(row) + ";\n";
}

std::string SummedColumnList() {
    std::string list = "bay, \"DeviceSerialNumber\", received_ms, repeat_of, \"ShotType\"";
    for (const std::string_view key : BayFigureKeys()) {
        list += ", " + BayFigureColumn(key);
    }
    return list;
}

std::string FillBayDaysSql() {
    std::string counted = "SELECT " + Label("shots") + " AS label, " + Day("shots") + " AS day, " +
                          Putt("shots") + " AS putt";
    std::string means = "SELECT label, day, putt, count(*) AS shots";
    std::string columns = "label, day, putt, shots";
    std::string sums = "SELECT m.label, m.day, m.putt, max(m.shots)";
    for (const std::string_view key : BayFigureKeys()) {
        const std::string v = Column("v", key), n = Column("n", key), k = Column("k", key);
        counted += ", " + Value("shots", key) + " AS " + v;
        means += ", count(" + v + ") AS " + n + ", avg(" + v + ") AS " + k;
        columns += ", " + n + ", " + k + ", " + Column("s", key) + ", " + Column("q", key);
        const std::string shifted = "(r." + v + " - m." + k + ")";
        sums += ", max(m." + n + "), max(m." + k + "), coalesce(sum(" + shifted +
                "), 0), coalesce(sum(" + shifted + " * " + shifted + "), 0)";
    }
    counted += " FROM shots WHERE " + CountedRowSql("shots");
    return "WITH counted AS (" + counted + "), means AS (" + means +
           " FROM counted GROUP BY label, day, putt) INSERT INTO bay_days (" + columns + ") " +
           sums +
           " FROM means m JOIN counted r ON r.label = m.label AND r.day = m.day AND r.putt = m.putt"
           " GROUP BY m.label, m.day, m.putt;\n";
}

std::string BayDaysFilledLine(std::int64_t shots, double seconds) {
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", seconds);
    return "bays: summed " + std::to_string(shots) + " stored shots by bay and day in " + took +
           " s";
}

std::string BayDaysRowsSql() {
    std::string sql = "SELECT putt, shots";
    for (const std::string_view key : BayFigureKeys()) {
        sql += ", " + Column("n", key) + ", " + Column("k", key) + ", " + Column("s", key) + ", " +
               Column("q", key);
    }
    return sql + " FROM bay_days WHERE label = ?1 AND day >= ?2 AND day < ?3";
}

}  // namespace hlx_service
