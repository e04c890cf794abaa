#include "postgres/bay_reads.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bay_figures.h"
#include "bay_range.h"
#include "bay_reads_sql.h"
#include "bay_sums_sql.h"
#include "postgres/every_bay_sql.h"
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

// One shot of FigureRowsSql() whose columns start at `column`.
void AddShotRow(const PGresult* rows, int row, int column, BayFigures& figures) {
    std::vector<std::optional<double>> values(BayFigureKeys().size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = PgOptionalReal(rows, row, column + 2 + static_cast<int>(i));
    }
    figures.Add(PgBool(rows, row, column + 1), PgInt(rows, row, column), values);
}

// One bucket of BaySumsRowsSql() whose columns start at `column`.
void AddSumsRow(const PGresult* rows, int row, int column, BayFigures& figures) {
    std::vector<BayFigures::BucketSums> sums(BayFigureKeys().size());
    for (std::size_t i = 0; i < sums.size(); ++i) {
        const int at = column + 2 + 4 * static_cast<int>(i);
        sums[i] = {PgInt(rows, row, at), PgOptionalReal(rows, row, at + 1).value_or(0),
                   PgOptionalReal(rows, row, at + 2).value_or(0),
                   PgOptionalReal(rows, row, at + 3).value_or(0)};
    }
    figures.AddBucket(PgInt(rows, row, column) != 0, PgInt(rows, row, column + 1), sums);
}

// Every bay's figures over a range, read part by part for all the bays at
// once: their latest shots and the range's ends in one statement, then each
// part of the range (the days, the hours, the partial hours) in one more,
// its numbers in binary and its rows a fetch at a time (a year's days are
// tens of thousands of rows of some fifty numbers). Each bay's figures take
// its parts in time order, as a read of the one bay would.
class EveryBayReader {
  public:
    EveryBayReader(PGconn* connection, const BayQuery& query, std::vector<std::string> labels)
        : labels_(std::move(labels)),
          array_(PgTextArray(labels_)),
          heads_(ExecPg(
              connection, EveryBayHeadSql(),
              {array_, PgNumber(query.since_ms.value_or(std::numeric_limits<std::int64_t>::min())),
               PgNumber(query.until_ms.value_or(std::numeric_limits<std::int64_t>::max()))})),
          figures_(labels_.size()) {
        for (const RangePart& part : SplitRange(query.since_ms, query.until_ms)) {
            const auto add = part.sums ? AddSumsRow : AddShotRow;
            ForEachPgRow(connection,
                         EveryBaySql(part.sums ? BaySumsRowsSql(*part.sums) : FigureRowsSql()),
                         {array_, PgNumber(part.first), PgNumber(part.end)},
                         [&](const PGresult* rows, int row) {
                             if (BayFigures* figures = FiguresOf(PgInt(rows, row, 0))) {
                                 add(rows, row, 1, *figures);
                             }
                             return true;
                         },
                         {true, kRowsAFetch});
        }
    }

    // In label order; none for a bay whose shots are all repeats.
    std::vector<BaySummary> Bays() {
        const PGresult* heads = heads_.get();
        std::vector<BaySummary> bays;
        for (int row = 0; row < PQntuples(heads); ++row) {
            const std::int64_t place = PgInt(heads, row, 0);
            BayFigures* figures = FiguresOf(place);
            if (figures == nullptr) {
                continue;
            }
            BaySummary bay;
            bay.bay = labels_[static_cast<std::size_t>(place - 1)];
            bay.latest_ms = PgInt(heads, row, 1);
            bay.mapped = PgBool(heads, row, 2);
            const auto first = PgOptionalInt(heads, row, 3), last = PgOptionalInt(heads, row, 4);
            if (!figures->Empty() && first && last) {
                figures->SetSpan(*first, *last);
            }
            figures->Into(bay);
            bays.push_back(std::move(bay));
        }
        return bays;
    }

  private:
    // About 4 MB of a result a fetch.
    static constexpr int kRowsAFetch = 3000;

    // The figures of the label at `place` (1, 2, ...); none past the list.
    BayFigures* FiguresOf(std::int64_t place) {
        return place >= 1 && static_cast<std::size_t>(place) <= figures_.size()
                   ? &figures_[static_cast<std::size_t>(place - 1)]
                   : nullptr;
    }

    const std::vector<std::string> labels_;
    const PgParam array_;  // labels_ as the statements' $1
    const PgResult heads_;
    std::vector<BayFigures> figures_;
};

}  // namespace

std::vector<BaySummary> QueryPgBays(PGconn* connection, const BayQuery& query) {
    std::vector<std::string> labels;
    if (query.bay) {
        labels.push_back(*query.bay);
    } else {
        const PgResult rows = ExecPg(connection, EveryLabelSql());
        for (int row = 0; row < PQntuples(rows.get()); ++row) {
            labels.push_back(PgText(rows.get(), row, 0));
        }
    }
    if (labels.empty()) {
        return {};
    }
    return EveryBayReader(connection, query, std::move(labels)).Bays();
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
