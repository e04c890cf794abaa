#include "bay_figures.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>

namespace hlx_service {

namespace {

constexpr std::string_view kShotKeys[] = {
    "BallSpeed_MS", "ClubSpeed_MS", "Elevation_DEG", "Azimuth_DEG", "BackSpin_RPM",
    "SideSpin_RPM", "Efficiency",   "carryM",        "totalM",      "offlineM"};

// The figures that are not message values: the flight's, by their columns.
struct FlightKey {
    std::string_view key;
    const char* column;
    double FlightFigures::*figure;
};
constexpr FlightKey kFlightKeys[] = {{"carryM", "carry_m", &FlightFigures::carry_m},
                                     {"totalM", "total_m", &FlightFigures::total_m},
                                     {"offlineM", "offline_m", &FlightFigures::offline_m}};
constexpr std::string_view kPuttKeys[] = {"BallSpeed_MS", "FlightTotalDistance_M"};

std::vector<std::string_view> AllKeys() {
    std::vector<std::string_view> all(std::begin(kShotKeys), std::end(kShotKeys));
    for (const std::string_view key : kPuttKeys) {
        if (std::find(all.begin(), all.end(), key) == all.end()) {
            all.push_back(key);
        }
    }
    return all;
}

}  // namespace

const std::vector<std::string_view>& BayFigureKeys() {
    static const std::vector<std::string_view> keys = AllKeys();
    return keys;
}

std::string BayFigureColumn(std::string_view key) {
    for (const FlightKey& flight : kFlightKeys) {
        if (flight.key == key) {
            return flight.column;
        }
    }
    return "\"" + std::string(key) + "\"";
}

std::optional<double> BayFigureValue(const StoredShot& shot, std::string_view key) {
    for (const FlightKey& flight : kFlightKeys) {
        if (flight.key == key) {
            return shot.flight ? std::optional<double>((*shot.flight).*flight.figure)
                               : std::nullopt;
        }
    }
    for (const auto& [name, value] : shot.values) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

BayFigures::BayFigures()
    : shot_values_(BayFigureKeys().size()), putt_values_(BayFigureKeys().size()) {}

void BayFigures::Add(bool putt, std::int64_t received_ms,
                     const std::vector<std::optional<double>>& values) {
    first_ms_ = shots_ + putts_ == 0 ? received_ms : std::min(first_ms_, received_ms);
    last_ms_ = shots_ + putts_ == 0 ? received_ms : std::max(last_ms_, received_ms);
    ++(putt ? putts_ : shots_);
    std::vector<Running>& running = putt ? putt_values_ : shot_values_;
    for (std::size_t i = 0; i < running.size() && i < values.size(); ++i) {
        if (!values[i] || !IsFigureValue(*values[i])) {
            continue;
        }
        Running& r = running[i];
        ++r.count;
        const double delta = *values[i] - r.mean;
        r.mean += delta / static_cast<double>(r.count);
        r.m2 += delta * (*values[i] - r.mean);
    }
}

void BayFigures::Running::Merge(std::int64_t other_count, double other_mean, double other_m2) {
    if (other_count == 0) {
        return;
    }
    const auto n_a = static_cast<double>(count), n_b = static_cast<double>(other_count);
    const double total = n_a + n_b;
    const double delta = other_mean - mean;
    mean += delta * n_b / total;
    m2 += other_m2 + delta * delta * n_a * n_b / total;
    count += other_count;
}

void BayFigures::AddBucket(bool putt, std::int64_t shots, const std::vector<BucketSums>& sums) {
    (putt ? putts_ : shots_) += shots;
    std::vector<Running>& running = putt ? putt_values_ : shot_values_;
    for (std::size_t i = 0; i < running.size() && i < sums.size(); ++i) {
        const BucketSums& bucket = sums[i];
        if (bucket.n <= 0) {
            continue;
        }
        const auto n = static_cast<double>(bucket.n);
        // The shift keeps s small, so q - s²/n loses only rounding; never below 0.
        running[i].Merge(bucket.n, bucket.k + bucket.s / n,
                         std::max(0.0, bucket.q - bucket.s * bucket.s / n));
    }
}

void BayFigures::SetSpan(std::int64_t first_ms, std::int64_t last_ms) {
    first_ms_ = first_ms;
    last_ms_ = last_ms;
}

std::vector<MeasureSummary> BayFigures::Measures(const std::vector<Running>& running,
                                                 bool putt) const {
    const auto& keys = BayFigureKeys();
    std::vector<MeasureSummary> measures;
    const auto pick = [&](const auto& wanted) {
        for (const std::string_view key : wanted) {
            const Running& r = running[std::find(keys.begin(), keys.end(), key) - keys.begin()];
            // Population standard deviation: the spread of the shots shown.
            const double stddev = r.count > 0 ? std::sqrt(r.m2 / static_cast<double>(r.count)) : 0;
            measures.push_back({std::string(key), r.count, r.mean, stddev});
        }
    };
    if (putt) {
        pick(kPuttKeys);
    } else {
        pick(kShotKeys);
    }
    return measures;
}

void BayFigures::Into(BaySummary& bay) const {
    bay.shots = shots_;
    bay.putts = putts_;
    bay.first_ms = first_ms_;
    bay.last_ms = last_ms_;
    bay.shot_measures = Measures(shot_values_, false);
    bay.putt_measures = Measures(putt_values_, true);
}

std::vector<BaySummary> CollectBays(
    const BayQuery& query,
    const std::function<std::optional<std::string>(const std::optional<std::string>&)>& next_label,
    const std::function<std::optional<BaySummary>(const std::string&)>& read_bay) {
    std::vector<BaySummary> bays;
    const auto add = [&](const std::string& label) {
        if (auto bay = read_bay(label)) {
            bays.push_back(std::move(*bay));
        }
    };
    if (query.bay) {
        add(*query.bay);
        return bays;
    }
    for (auto label = next_label(std::nullopt); label; label = next_label(label)) {
        add(*label);
    }
    return bays;
}

bool SessionSplitter::Add(std::int64_t received_ms, bool putt, bool repeat) {
    std::vector<Session>& sessions = page_.sessions;
    if (sessions.empty() || sessions.back().first_ms - received_ms > kSessionGapMs) {
        if (static_cast<int>(sessions.size()) == limit_) {
            page_.next_until = sessions.back().first_ms;
            return false;
        }
        sessions.push_back({received_ms, received_ms, 0, 0, 0});
    }
    Session& session = sessions.back();
    session.first_ms = received_ms;
    ++(repeat ? session.repeats : putt ? session.putts : session.shots);
    return true;
}

}  // namespace hlx_service
