// A bay's figures and sessions, built from its shots one row at a time, so
// that every backend reads the rows its own way and sums them the same.
#ifndef HLX_SERVICE_BAY_FIGURES_H
#define HLX_SERVICE_BAY_FIGURES_H

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shot_store.h"

namespace hlx_service {

// The measurement keys a bay's figures cover, shots' and putts' together:
// message keys, then the flight's carryM, totalM and offlineM; BayFigures::Add
// takes a shot's values in this order.
const std::vector<std::string_view>& BayFigureKeys();

// The largest magnitude of a value the figures count, the same in every
// figure and every table of sums: far past any measurement, yet small
// enough that a bucket's sums of squares stay finite for any number of
// shots. A value beyond it, or not finite, stays with its shot but is left
// out of every figure.
inline constexpr double kFigureValueLimit = 1e15;
inline bool IsFigureValue(double value) {
    return std::abs(value) <= kFigureValueLimit;  // false for NaN
}

// The column a key's value is read from, as SQL names it.
std::string BayFigureColumn(std::string_view key);

// A stored shot's value for a key, none where it has none.
std::optional<double> BayFigureValue(const StoredShot& shot, std::string_view key);

class BayFigures {
  public:
    BayFigures();

    // A shot that is not a repeat, with its value for each key (none where
    // the message had none); values that are not IsFigureValue are left out.
    void Add(bool putt, std::int64_t received_ms, const std::vector<std::optional<double>>& values);

    // One key's values over a bucket (a day or an hour) as the tables of sums
    // keep them: how many, a shift, and the sums of the values less the shift
    // and of their squares.
    struct BucketSums {
        std::int64_t n = 0;
        double k = 0, s = 0, q = 0;
    };
    // A bucket's shots (or putts) that are not repeats, with their sums for
    // each key; the times come from SetSpan.
    void AddBucket(bool putt, std::int64_t shots, const std::vector<BucketSums>& sums);
    void SetSpan(std::int64_t first_ms, std::int64_t last_ms);
    bool Empty() const { return shots_ + putts_ == 0; }

    // Sets the counts, times and measures of `bay`.
    void Into(BaySummary& bay) const;

  private:
    struct Running {  // Welford's: stays exact for large values
        std::int64_t count = 0;
        double mean = 0, m2 = 0;
        // Chan's parallel formula: another group's count, mean and squared
        // deviations, combined without losing the spread to the size.
        void Merge(std::int64_t other_count, double other_mean, double other_m2);
    };
    std::vector<MeasureSummary> Measures(const std::vector<Running>& running, bool putt) const;

    std::int64_t shots_ = 0, putts_ = 0, first_ms_ = 0, last_ms_ = 0;
    std::vector<Running> shot_values_, putt_values_;
};

// The bays a query asks for, in label order: the one named, or every label
// from `next_label` (given the one before, none for the first; none when no
// more), each read by `read_bay` (none for a bay with no shot but repeats).
std::vector<BaySummary> CollectBays(
    const BayQuery& query,
    const std::function<std::optional<std::string>(const std::optional<std::string>&)>& next_label,
    const std::function<std::optional<BaySummary>(const std::string&)>& read_bay);

// Splits a bay's shots, fed newest first, into sessions at every gap of more
// than kSessionGapMs.
class SessionSplitter {
  public:
    explicit SessionSplitter(int limit) : limit_(limit) {}

    // False once `limit` sessions are complete and this shot starts another:
    // the reader stops there.
    bool Add(std::int64_t received_ms, bool putt, bool repeat);

    SessionPage Page() const { return page_; }

  private:
    const int limit_;
    SessionPage page_;
};

}  // namespace hlx_service

#endif
