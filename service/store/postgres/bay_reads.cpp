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

// A result of an EveryBaySql() or EveryBayHeadSql() statement, its rows
// found by the label's place.
class RowsByPlace {
  public:
    RowsByPlace(PgResult result, std::size_t places)
        : result_(std::move(result)), rows_(places + 1) {
        for (int row = 0; row < PQntuples(result_.get()); ++row) {
            const std::int64_t place = PgInt(result_.get(), row, 0);
            if (place >= 1 && static_cast<std::size_t>(place) <= places) {
                rows_[static_cast<std::size_t>(place)].push_back(row);
            }
        }
    }
    const PGresult* get() const { return result_.get(); }
    const std::vector<int>& Of(std::size_t place) const { return rows_[place]; }

  private:
    PgResult result_;
    std::vector<std::vector<int>> rows_;
};

// Every bay's figures over a range, read part by part for all the bays at
// once: the labels, their latest shots and the range's ends, then each part
// of the range (the days, the hours, the partial hours), a statement each,
// its numbers sent in binary (a year's days are tens of thousands of rows).
class EveryBayReader {
  public:
    EveryBayReader(PGconn* connection, const BayQuery& query, std::vector<std::string> labels)
        : connection_(connection),
          query_(query),
          labels_(std::move(labels)),
          array_(PgTextArray(labels_)),
          parts_(SplitRange(query.since_ms, query.until_ms)),
          heads_(ExecPgBinary(connection, EveryBayHeadSql(),
                              {array_, PgNumber(From()), PgNumber(To())}),
                 labels_.size()) {
        for (const RangePart& part : parts_) {
            const std::string per_bay = part.sums ? BaySumsRowsSql(*part.sums) : FigureRowsSql();
            part_rows_.emplace_back(
                ExecPgBinary(connection, EveryBaySql(per_bay),
                             {array_, PgNumber(part.first), PgNumber(part.end)}),
                labels_.size());
        }
    }

    std::vector<BaySummary> Bays() const {
        std::vector<BaySummary> bays;
        for (std::size_t place = 1; place <= labels_.size(); ++place) {
            if (!heads_.Of(place).empty()) {
                bays.push_back(Bay(place, heads_.Of(place).front()));
            }
        }
        return bays;
    }

  private:
    std::int64_t From() const {
        return query_.since_ms.value_or(std::numeric_limits<std::int64_t>::min());
    }
    std::int64_t To() const {
        return query_.until_ms.value_or(std::numeric_limits<std::int64_t>::max());
    }

    // The rows read for `part`; none for a part this reader did not read.
    const RowsByPlace* PartRows(const RangePart& part) const {
        for (std::size_t i = 0; i < parts_.size(); ++i) {
            if (parts_[i] == part) {
                return &part_rows_[i];
            }
        }
        return nullptr;
    }

    // Each part as read above; a part asked for otherwise is read for the
    // one bay, so the figures never depend on the two splitting alike.
    BaySummary Bay(std::size_t place, int head) const {
        const std::string& label = labels_[place - 1];
        const PGresult* heads = heads_.get();
        BaySummary bay;
        bay.bay = label;
        bay.latest_ms = PgInt(heads, head, 1);
        bay.mapped = PgBool(heads, head, 2);
        const auto add = [&](const RangePart& part, const std::string& per_bay, auto add_row,
                             BayFigures& figures) {
            if (const RowsByPlace* rows = PartRows(part)) {
                for (const int row : rows->Of(place)) {
                    add_row(rows->get(), row, 1, figures);
                }
                return;
            }
            const PgResult rows = ExecPg(connection_, PgSql(per_bay),
                                         {label, PgNumber(part.first), PgNumber(part.end)});
            for (int row = 0; row < PQntuples(rows.get()); ++row) {
                add_row(rows.get(), row, 0, figures);
            }
        };
        BayRangeReads reads;
        reads.rows = [&](std::int64_t from_ms, std::int64_t to_ms, BayFigures& figures) {
            add({nullptr, from_ms, to_ms}, FigureRowsSql(), AddShotRow, figures);
        };
        reads.sums = [&](const BaySumsTable& table, std::int64_t first, std::int64_t end,
                         BayFigures& figures) {
            add({&table, first, end}, BaySumsRowsSql(table), AddSumsRow, figures);
        };
        reads.edge = [&](std::int64_t from_ms, std::int64_t to_ms,
                         bool newest) -> std::optional<std::int64_t> {
            if (from_ms == From() && to_ms == To()) {
                return PgOptionalInt(heads, head, newest ? 4 : 3);
            }
            const PgResult row =
                ExecPg(connection_, PgSql(newest ? kNewestInRangeSql : kOldestInRangeSql),
                       {label, PgNumber(from_ms), PgNumber(to_ms)});
            return PQntuples(row.get()) > 0 ? std::optional<std::int64_t>(PgInt(row.get(), 0, 0))
                                            : std::nullopt;
        };
        ReadBayRange(query_, reads, bay);
        return bay;
    }

    PGconn* const connection_;
    const BayQuery& query_;
    const std::vector<std::string> labels_;
    const PgParam array_;
    const std::vector<RangePart> parts_;
    const RowsByPlace heads_;
    std::vector<RowsByPlace> part_rows_;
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
