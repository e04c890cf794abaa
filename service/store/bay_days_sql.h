// The per-bay, per-day sums: the table bay_days, the statements that keep it
// equal to the shots (run by the database's triggers, so every insert, flight
// recompute or deletion moves the sums in its own transaction), the one that
// fills it from the shots already stored, and the one that reads a run of
// days. Engine-neutral text; the dialect holds what differs.
//
// A row holds, for one bay label, one UTC day and one kind (putt or not),
// the shots that are not repeats and, for each BayFigureKeys() value, how
// many shots have it (n), a shift (k: the first such value, or the day's mean
// for a filled row) and the sums of the values less the shift and of their
// squares (s, q). Shifted sums keep the variance of a day exact to the
// spread of its values rather than their size, and take a shot out as
// exactly as they took it in; days combine by Chan's formula.
#ifndef HLX_SERVICE_BAY_DAYS_SQL_H
#define HLX_SERVICE_BAY_DAYS_SQL_H

#include <cstdint>
#include <string>

namespace hlx_service {

inline constexpr std::int64_t kDayMs = 86'400'000;

// A time's UTC day: days since 1970-01-01, rounded down.
inline std::int64_t DayOf(std::int64_t ms) {
    return ms / kDayMs - (ms % kDayMs < 0 ? 1 : 0);
}

struct BayDaysDialect {
    const char* real;          // the column type of a sum
    const char* table_suffix;  // after CREATE TABLE (...)
    const char* insert_new;    // starts an insert that leaves an existing row alone
    const char* on_conflict;   // ends it
};

// CREATE TABLE bay_days.
std::string CreateBayDaysSql(const BayDaysDialect& dialect);

// The statements that add the shot `row` ("NEW") to its day's sums, and the
// one that takes it ("OLD") out; for a trigger's body, run only for a row
// CountedRowSql holds true.
std::string AddToBayDaySql(const char* row, const BayDaysDialect& dialect);
std::string TakeFromBayDaySql(const char* row);

// PostgreSQL: the statements that add every counted row of `rows` (an
// insert's transition table) to their days' sums, a statement for all of
// them: each day's sums move by the same amounts as the rows added one at
// a time in id order would move them, the rounding of the sums aside.
std::string AddRowsToBayDaysSql(const char* rows);

// True for a row the sums count: not a repeat, with a label.
std::string CountedRowSql(const char* row);

// The columns an update must change to move a row's sums.
std::string SummedColumnList();

// Fills the empty table from every stored shot, each day shifted by its mean.
std::string FillBayDaysSql();

// How many shots the sums count, and the line a store logs once it has
// filled them at open.
inline constexpr char kSummedShotsSql[] = "SELECT coalesce(sum(shots), 0) FROM bay_days";
std::string BayDaysFilledLine(std::int64_t shots, double seconds);

// The days [?2, ?3) of the bay labelled ?1: putt, shots, then per key n, k, s, q.
std::string BayDaysRowsSql();

}  // namespace hlx_service

#endif
