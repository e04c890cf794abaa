#include "sqlite/bay_reads.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "bay_figures.h"
#include "bay_range.h"
#include "bay_reads_sql.h"
#include "bay_sums_sql.h"
#include "sqlite/handles.h"

namespace hlx_service {

namespace {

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
    ReadBayRange(query, SqliteBayRangeReads(connection, label), bay);
    return bay;
}

}  // namespace

BayRangeReads SqliteBayRangeReads(SqliteReadConnection& connection, const std::string& label) {
    // Each part of the range is one statement on the label and two bounds;
    // `row` takes each row until it returns false. The reads keep a copy.
    const auto for_each_row = [&connection, &label](const std::string& sql, std::int64_t from,
                                                    std::int64_t to, const auto& row) {
        sqlite3_stmt* const stmt = connection.Statement(sql);
        const StatementUse use(stmt);
        BindText(stmt, 1, label);
        BindInt(stmt, 2, from);
        BindInt(stmt, 3, to);
        while (StepSqlite(stmt) && row(stmt)) {
        }
    };
    BayRangeReads reads;
    reads.rows = [for_each_row](std::int64_t from_ms, std::int64_t to_ms, BayFigures& figures) {
        std::vector<std::optional<double>> values(BayFigureKeys().size());
        for_each_row(FigureRowsSql(), from_ms, to_ms, [&](sqlite3_stmt* stmt) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                values[i] = ColumnOptionalReal(stmt, 2 + static_cast<int>(i));
            }
            figures.Add(sqlite3_column_int(stmt, 1) != 0, sqlite3_column_int64(stmt, 0), values);
            return true;
        });
    };
    reads.sums = [for_each_row](const BaySumsTable& table, std::int64_t first, std::int64_t end,
                                BayFigures& figures) {
        std::vector<BayFigures::BucketSums> sums(BayFigureKeys().size());
        for_each_row(BaySumsRowsSql(table), first, end, [&](sqlite3_stmt* stmt) {
            for (std::size_t i = 0; i < sums.size(); ++i) {
                const int column = 2 + 4 * static_cast<int>(i);
                sums[i] = {sqlite3_column_int64(stmt, column),
                           sqlite3_column_double(stmt, column + 1),
                           sqlite3_column_double(stmt, column + 2),
                           sqlite3_column_double(stmt, column + 3)};
            }
            figures.AddBucket(sqlite3_column_int(stmt, 0) != 0, sqlite3_column_int64(stmt, 1),
                              sums);
            return true;
        });
    };
    reads.edge = [for_each_row](std::int64_t from_ms, std::int64_t to_ms, bool newest) {
        std::optional<std::int64_t> edge;
        for_each_row(newest ? kNewestInRangeSql : kOldestInRangeSql, from_ms, to_ms,
                     [&](sqlite3_stmt* stmt) {
                         edge = sqlite3_column_int64(stmt, 0);
                         return false;
                     });
        return edge;
    };
    return reads;
}

std::vector<BaySummary> QueryBays(SqliteReadConnection& connection, const BayQuery& query) {
    return CollectBays(
        query, [&](const std::optional<std::string>& after) { return Label(connection, after); },
        [&](const std::string& label) { return ReadBay(connection, label, query); });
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
