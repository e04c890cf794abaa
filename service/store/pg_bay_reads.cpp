#include "pg_bay_reads.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "bay_figures.h"
#include "pg_handles.h"

namespace hlx_service {

namespace {

// A bay's label, written as the index on it is, so that the index serves.
#define HLX_LABEL "coalesce(bay, \"DeviceSerialNumber\")"

// Bay labels in order, one index seek each: the first, then the one after.
constexpr char kFirstLabelSql[] =
    "SELECT " HLX_LABEL " FROM shots WHERE " HLX_LABEL " >= '' ORDER BY 1 LIMIT 1";
constexpr char kNextLabelSql[] =
    "SELECT " HLX_LABEL " FROM shots WHERE " HLX_LABEL " > $1 ORDER BY 1 LIMIT 1";
constexpr char kLatestSql[] = "SELECT received_ms, bay IS NOT NULL FROM shots WHERE " HLX_LABEL
                              " = $1 AND repeat_of IS NULL ORDER BY received_ms DESC LIMIT 1";
constexpr char kSessionRowsSql[] =
    "SELECT received_ms, \"ShotType\" IS NOT DISTINCT FROM 'Putt', repeat_of IS NOT NULL"
    " FROM shots WHERE " HLX_LABEL " = $1 AND received_ms < $2 ORDER BY received_ms DESC";

std::string FigureRowsSql() {
    std::string sql = "SELECT received_ms, \"ShotType\" IS NOT DISTINCT FROM 'Putt'";
    for (const std::string_view key : BayFigureKeys()) {
        sql += ", \"" + std::string(key) + "\"";
    }
    return sql + " FROM shots WHERE " HLX_LABEL
                 " = $1 AND received_ms >= $2 AND received_ms < $3 AND repeat_of IS NULL";
}

#undef HLX_LABEL

std::optional<std::string> Label(PGconn* connection, const std::optional<std::string>& after) {
    const PgResult row =
        after ? ExecPg(connection, kNextLabelSql, {*after}) : ExecPg(connection, kFirstLabelSql);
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
        const PgResult latest = ExecPg(connection, kLatestSql, {label});
        if (PQntuples(latest.get()) == 0) {
            return std::nullopt;
        }
        bay.latest_ms = PgInt(latest.get(), 0, 0);
        bay.mapped = PgBool(latest.get(), 0, 1);
    }
    BayFigures figures;
    std::vector<std::optional<double>> values(BayFigureKeys().size());
    ForEachPgRow(
        connection, FigureRowsSql(),
        {label, PgNumber(query.since_ms.value_or(std::numeric_limits<std::int64_t>::min())),
         PgNumber(query.until_ms.value_or(std::numeric_limits<std::int64_t>::max()))},
        [&](const PGresult* rows, int row) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                values[i] = PgOptionalReal(rows, row, 2 + static_cast<int>(i));
            }
            figures.Add(PgBool(rows, row, 1), PgInt(rows, row, 0), values);
            return true;
        });
    figures.Into(bay);
    return bay;
}

}  // namespace

std::vector<BaySummary> QueryPgBays(PGconn* connection, const BayQuery& query) {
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

SessionPage QueryPgSessions(PGconn* connection, const SessionQuery& query) {
    SessionSplitter splitter(query.limit);
    if (query.limit < 1) {
        return splitter.Page();
    }
    ForEachPgRow(
        connection, kSessionRowsSql,
        {query.bay, PgNumber(query.until_ms.value_or(std::numeric_limits<std::int64_t>::max()))},
        [&](const PGresult* rows, int row) {
            return splitter.Add(PgInt(rows, row, 0), PgBool(rows, row, 1), PgBool(rows, row, 2));
        });
    return splitter.Page();
}

}  // namespace hlx_service
