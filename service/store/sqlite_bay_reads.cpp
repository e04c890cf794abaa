#include "sqlite_bay_reads.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "bay_figures.h"
#include "sqlite_handles.h"

namespace hlx_service {

namespace {

// A bay's label, written as the index on it is, so that the index serves.
#define HLX_LABEL "coalesce(bay, \"DeviceSerialNumber\")"

// Bay labels in order, one index seek each: the first, then the one after.
constexpr char kFirstLabelSql[] =
    "SELECT " HLX_LABEL " FROM shots WHERE " HLX_LABEL " >= '' ORDER BY 1 LIMIT 1";
constexpr char kNextLabelSql[] =
    "SELECT " HLX_LABEL " FROM shots WHERE " HLX_LABEL " > ?1 ORDER BY 1 LIMIT 1";
constexpr char kLatestSql[] = "SELECT received_ms, bay IS NOT NULL FROM shots WHERE " HLX_LABEL
                              " = ?1 AND repeat_of IS NULL ORDER BY received_ms DESC LIMIT 1";
constexpr char kSessionRowsSql[] =
    "SELECT received_ms, \"ShotType\" IS 'Putt', repeat_of IS NOT NULL FROM shots WHERE " HLX_LABEL
    " = ?1 AND received_ms < ?2 ORDER BY received_ms DESC";

std::string FigureRowsSql() {
    std::string sql = "SELECT received_ms, \"ShotType\" IS 'Putt'";
    for (const std::string_view key : BayFigureKeys()) {
        sql += ", \"" + std::string(key) + "\"";
    }
    return sql + " FROM shots WHERE " HLX_LABEL
                 " = ?1 AND received_ms >= ?2 AND received_ms < ?3 AND repeat_of IS NULL";
}

#undef HLX_LABEL

std::optional<std::string> Label(SqliteReadConnection& connection,
                                 const std::optional<std::string>& after) {
    sqlite3_stmt* const stmt = connection.Statement(after ? kNextLabelSql : kFirstLabelSql);
    const StatementUse use(stmt);
    if (after) {
        BindText(stmt, 1, *after);
    }
    return StepSqlite(stmt) ? std::optional<std::string>(ColumnText(stmt, 0)) : std::nullopt;
}

// The bay's figures over the query's range; none when it has never had a
// shot that is not a repeat.
std::optional<BaySummary> ReadBay(SqliteReadConnection& connection, const std::string& label,
                                  const BayQuery& query) {
    BaySummary bay;
    bay.bay = label;
    {
        sqlite3_stmt* const stmt = connection.Statement(kLatestSql);
        const StatementUse use(stmt);
        BindText(stmt, 1, label);
        if (!StepSqlite(stmt)) {
            return std::nullopt;
        }
        bay.latest_ms = sqlite3_column_int64(stmt, 0);
        bay.mapped = sqlite3_column_int(stmt, 1) != 0;
    }
    sqlite3_stmt* const stmt = connection.Statement(FigureRowsSql());
    const StatementUse use(stmt);
    BindText(stmt, 1, label);
    BindInt(stmt, 2, query.since_ms.value_or(std::numeric_limits<std::int64_t>::min()));
    BindInt(stmt, 3, query.until_ms.value_or(std::numeric_limits<std::int64_t>::max()));
    BayFigures figures;
    std::vector<std::optional<double>> values(BayFigureKeys().size());
    while (StepSqlite(stmt)) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = ColumnOptionalReal(stmt, 2 + static_cast<int>(i));
        }
        figures.Add(sqlite3_column_int(stmt, 1) != 0, sqlite3_column_int64(stmt, 0), values);
    }
    figures.Into(bay);
    return bay;
}

}  // namespace

std::vector<BaySummary> QueryBays(SqliteReadConnection& connection, const BayQuery& query) {
    std::vector<BaySummary> bays;
    const auto add = [&](const std::string& label) {
        if (auto bay = ReadBay(connection, label, query)) {
            bays.push_back(std::move(*bay));
        }
    };
    if (query.bay) {
        add(*query.bay);
        return bays;
    }
    for (auto label = Label(connection, std::nullopt); label; label = Label(connection, label)) {
        add(*label);
    }
    return bays;
}

SessionPage QuerySessions(SqliteReadConnection& connection, const SessionQuery& query) {
    SessionSplitter splitter(query.limit);
    if (query.limit < 1) {
        return splitter.Page();
    }
    sqlite3_stmt* const stmt = connection.Statement(kSessionRowsSql);
    const StatementUse use(stmt);
    BindText(stmt, 1, query.bay);
    BindInt(stmt, 2, query.until_ms.value_or(std::numeric_limits<std::int64_t>::max()));
    while (StepSqlite(stmt) &&
           splitter.Add(sqlite3_column_int64(stmt, 0), sqlite3_column_int(stmt, 1) != 0,
                        sqlite3_column_int(stmt, 2) != 0)) {
    }
    return splitter.Page();
}

}  // namespace hlx_service
