#include "postgres/bay_reads.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "bay_figures.h"
#include "bay_range.h"
#include "bay_reads_sql.h"
#include "bay_sums_sql.h"
#include "postgres/handles.h"

namespace hlx_service {

namespace {

// A shared statement with PostgreSQL's parameters: ?N becomes $N.
std::string PgSql(std::string sql) {
    for (auto at = sql.find('?'); at != std::string::npos; at = sql.find('?', at)) {
        sql[at] = '$';
    }
    return sql;
}

std::optional<std::string> Label(PGconn* connection, const std::optional<std::string>& after) {
    const PgResult row = after ? ExecPg(connection, PgSql(kNextLabelSql), {*after})
                               : ExecPg(connection, kFirstLabelSql);
    return PQntuples(row.get()) > 0 ? std::optional<std::string>(PgText(row.get(), 0, 0))
                                    : std::nullopt;
}

// The bay's figures over the query's range; none when it has never had a
// shot that is not a repeat.
std::optional<BaySummary> ReadBay(PGconn* connection, const std::string& label,
                                  const BayQuery& query) {
    BaySummary bay;
    bay.bay = label;
    {
        const PgResult latest = ExecPg(connection, PgSql(kLatestSql), {label});
        if (PQntuples(latest.get()) == 0) {
            return std::nullopt;
        }
        bay.latest_ms = PgInt(latest.get(), 0, 0);
        bay.mapped = PgBool(latest.get(), 0, 1);
    }
    // The parts of a range are bounded (a bucket a day or hour, the shots of
    // at most two partial hours), so each is one statement, one round trip,
    // rather than a cursor's four: a year's bays make six reads a bay.
    BayRangeReads reads;
    reads.rows = [&](std::int64_t from_ms, std::int64_t to_ms, BayFigures& figures) {
        std::vector<std::optional<double>> values(BayFigureKeys().size());
        const PgResult rows =
            ExecPg(connection, PgSql(FigureRowsSql()), {label, PgNumber(from_ms), PgNumber(to_ms)});
        for (int row = 0; row < PQntuples(rows.get()); ++row) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                values[i] = PgOptionalReal(rows.get(), row, 2 + static_cast<int>(i));
            }
            figures.Add(PgBool(rows.get(), row, 1), PgInt(rows.get(), row, 0), values);
        }
    };
    reads.sums = [&](const BaySumsTable& table, std::int64_t first, std::int64_t end,
                     BayFigures& figures) {
        std::vector<BayFigures::BucketSums> sums(BayFigureKeys().size());
        const PgResult rows = ExecPg(connection, PgSql(BaySumsRowsSql(table)),
                                     {label, PgNumber(first), PgNumber(end)});
        for (int row = 0; row < PQntuples(rows.get()); ++row) {
            for (std::size_t i = 0; i < sums.size(); ++i) {
                const int column = 2 + 4 * static_cast<int>(i);
                sums[i] = {PgInt(rows.get(), row, column),
                           PgOptionalReal(rows.get(), row, column + 1).value_or(0),
                           PgOptionalReal(rows.get(), row, column + 2).value_or(0),
                           PgOptionalReal(rows.get(), row, column + 3).value_or(0)};
            }
            figures.AddBucket(PgInt(rows.get(), row, 0) != 0, PgInt(rows.get(), row, 1), sums);
        }
    };
    reads.edge = [&](std::int64_t from_ms, std::int64_t to_ms,
                     bool newest) -> std::optional<std::int64_t> {
        const PgResult row =
            ExecPg(connection, PgSql(newest ? kNewestInRangeSql : kOldestInRangeSql),
                   {label, PgNumber(from_ms), PgNumber(to_ms)});
        return PQntuples(row.get()) > 0 ? std::optional<std::int64_t>(PgInt(row.get(), 0, 0))
                                        : std::nullopt;
    };
    ReadBayRange(query, reads, bay);
    return bay;
}

}  // namespace

std::vector<BaySummary> QueryPgBays(PGconn* connection, const BayQuery& query) {
    return CollectBays(
        query, [&](const std::optional<std::string>& after) { return Label(connection, after); },
        [&](const std::string& label) { return ReadBay(connection, label, query); });
}

SessionPage QueryPgSessions(PGconn* connection, const SessionQuery& query) {
    SessionSplitter splitter(query.limit);
    if (query.limit < 1) {
        return splitter.Page();
    }
    ForEachPgRow(
        connection, PgSql(kSessionRowsSql),
        {query.bay, PgNumber(query.until_ms.value_or(std::numeric_limits<std::int64_t>::max()))},
        [&](const PGresult* rows, int row) {
            return splitter.Add(PgInt(rows, row, 0), PgBool(rows, row, 1), PgBool(rows, row, 2));
        });
    return splitter.Page();
}

}  // namespace hlx_service
