// The per-bay sums of the shots by time bucket: the tables bay_days (UTC
// days) and bay_hours (UTC hours), the statements that keep one equal to the
// shots (run by the database's triggers, so every insert, flight recompute
// or deletion moves the sums in its own transaction), the one that fills it
// from the shots already stored, and the one that reads a run of buckets.
// Engine-neutral text; the dialect holds what differs.
//
// A table counts the values of magnitude up to a limit, given to every
// statement that moves or fills it; NULL, NaN and values beyond it are not
// counted. The triggers of versions 4 and 5 (6 on PostgreSQL) counted up to
// kFirstSumsLimit, whose squares overflow, and their steps keep it; the
// step after them counts what the figures count (kFigureValueLimit) and
// sums every shot again. Every fill counts what the figures count: a fill
// up to 1e308 fails on PostgreSQL, whose arithmetic refuses to overflow,
// and is done again by that step anyway.
//
// A row holds, for one bay label, one bucket and one kind (putt or not), the
// shots that are not repeats and, for each BayFigureKeys() value, how many
// shots have it (n), a shift (k: the first such value, or the bucket's mean
// for a filled row) and the sums of the values less the shift and of their
// squares (s, q). Shifted sums keep the variance of a bucket exact to the
// spread of its values rather than their size, and take a shot out as
// exactly as they took it in; buckets combine by Chan's formula.
#ifndef HLX_SERVICE_BAY_SUMS_SQL_H
#define HLX_SERVICE_BAY_SUMS_SQL_H

#include <cstdint>
#include <string>
#include <vector>

namespace hlx_service {

inline constexpr double kFirstSumsLimit = 1e308;

inline constexpr std::int64_t kDayMs = 86'400'000;
inline constexpr std::int64_t kHourMs = 3'600'000;

// A time's bucket of `width_ms`: buckets since 1970-01-01 UTC, rounded down.
inline std::int64_t BucketOf(std::int64_t ms, std::int64_t width_ms) {
    return ms / width_ms - (ms % width_ms < 0 ? 1 : 0);
}

// A table of sums: its name, the name of its bucket column, the bucket's
// width. A day is a whole number of hours, so a range splits into days,
// then hours, without a bucket straddling a boundary.
struct BaySumsTable {
    const char* name;
    const char* bucket;
    std::int64_t width_ms;
};
inline constexpr BaySumsTable kBayDays{"bay_days", "day", kDayMs};
inline constexpr BaySumsTable kBayHours{"bay_hours", "hour", kHourMs};

struct BaySumsDialect {
    const char* real;          // the column type of a sum
    const char* table_suffix;  // after CREATE TABLE (...)
    const char* insert_new;    // starts an insert that leaves an existing row alone
    const char* on_conflict;   // ends it
};

// CREATE TABLE of `table`.
std::string CreateBaySumsSql(const BaySumsTable& table, const BaySumsDialect& dialect);

// The statements that add the shot `row` ("NEW") to its bucket's sums (an
// insert that leaves a row alone, then an update: version 4's triggers), and
// the one that takes it ("OLD") out; for a trigger's body, run only for a
// row CountedRowSql holds true.
std::string AddToBaySumsSql(const BaySumsTable& table, const char* row,
                            const BaySumsDialect& dialect, double limit);
std::string TakeFromBaySumsSql(const BaySumsTable& table, const char* row, double limit);
// AddToBaySumsSql as one statement, the same in both engines: an insert of
// the bucket's first shot that adds to the bucket's row where it has one.
std::string UpsertIntoBaySumsSql(const BaySumsTable& table, const char* row, double limit);

// PostgreSQL: the statements that add every counted row of `rows` (an
// insert's transition table) to their buckets' sums, a statement for all
// of them: each bucket's sums move by the same amounts as the rows added one
// at a time in id order would move them, the rounding of the sums aside.
std::string AddRowsToBaySumsSql(const BaySumsTable& table, const char* rows, double limit);
// The same sums in one statement a table: each bucket's row inserted or
// added to at once, its shift read with it (version 6).
std::string UpsertRowsIntoBaySumsSql(const BaySumsTable& table, const char* rows, double limit);

// True for a row the sums count: not a repeat, with a label.
std::string CountedRowSql(const char* row);

// The columns an update must change to move a row's sums.
std::string SummedColumnList();

// Fills the empty table from every stored shot, each bucket shifted by its
// mean; `where` (" AND " a condition on the row "shots") takes only some
// shots, whose buckets the table must not hold yet.
std::string FillBaySumsSql(const BaySumsTable& table, double limit, const std::string& where = "");

// How many shots the sums count, and the line a store logs once it has
// filled them at open.
std::string SummedShotsSql(const BaySumsTable& table);
std::string BaySumsFilledLine(const BaySumsTable& table, std::int64_t shots, double seconds);
// The tables a migration from schema version `found` to `version` filled
// from the shots it found (bay_days came at version 4, bay_hours at 5, in
// both engines, and the step to `refilled` fills both again); none for a
// new database.
std::vector<BaySumsTable> FilledSums(std::int64_t found, std::int64_t version,
                                     std::int64_t refilled);

// The buckets [?2, ?3) of the bay labelled ?1: putt, shots, then per key n,
// k, s, q.
std::string BaySumsRowsSql(const BaySumsTable& table);

}  // namespace hlx_service

#endif
