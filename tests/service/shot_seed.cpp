#include "shot_seed.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>

#include "shot_flight.h"
#include "shot_members.h"
#include "shot_rules.h"
#include "token_redaction.h"

namespace shot_seed {

namespace {

using Values = std::vector<std::pair<std::string, double>>;

// "%f" text, whatever the process locale says about decimal points.
std::string FixedText(double value) {
    char text[400];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return std::string(text, end.ptr);
}

// The value the store reads back from FixedText(value).
double SixDecimals(double value) {
    return std::round(value * 1e6) / 1e6;
}

std::size_t Position(const std::string& key) {
    const auto at = hlx_tools::ShotMemberPosition(key);
    if (!at) {
        throw std::invalid_argument("not a member of a shot message: " + key);
    }
    return *at;
}

std::int64_t Uniform(std::mt19937& random, std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
}

double Uniform(std::mt19937& random, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
}

// Around a session's mean, kept within the measurement's range.
double Around(std::mt19937& random, double mean, double spread, double low, double high) {
    return SixDecimals(
        std::clamp(std::normal_distribution<double>(mean, spread)(random), low, high));
}

// One bay's shots, from its latest session back.
void BayHistory(std::mt19937& random, int bay, int shots, std::int64_t now_ms,
                std::vector<SeedShot>& out) {
    char label[16], serial[16];
    std::snprintf(label, sizeof label, "Bay %02d", bay);
    std::snprintf(serial, sizeof serial, "LM2-%06d", bay);
    // Some bays are playing now, others have been idle for a while.
    std::int64_t at = now_ms - Uniform(random, std::int64_t{0}, std::int64_t{3 * 3600 * 1000});
    int left = shots;
    while (left > 0) {
        int size = static_cast<int>(Uniform(random, std::int64_t{20}, std::int64_t{80}));
        if (left - size < 20) {
            // Nothing shorter than 20 shots is left over for a last session.
            size = left <= 80 ? left : left - 20;
        }
        const bool putts = Uniform(random, 0.0, 1.0) < 0.1;
        const auto club = static_cast<Club>(Uniform(random, std::int64_t{0}, std::int64_t{4}));
        const double azimuth = Uniform(random, -3.0, 3.0);
        for (int i = 0; i < size; ++i) {
            out.push_back({at, serial, label, putts,
                           putts ? PuttValues(random) : SwingValues(random, club, azimuth)});
            at -= Uniform(random, std::int64_t{3000}, std::int64_t{60000});
        }
        // The gap before the session just written: over 30 minutes, up to a day.
        at -= Uniform(random, std::int64_t{31 * 60 * 1000}, std::int64_t{24 * 3600 * 1000});
        left -= size;
    }
}

}  // namespace

std::string MessageText(const SeedShot& shot) {
    std::vector<std::pair<std::string, std::string>> members = {
        {std::string(hlx_tools::kTokenKey), ""},
        {"SessionGuid", ""},
        {"Company", "Corvantis Zizere"},
        {"Facility", "Corvantis Range"},
        {"BayID", "10"},
        {"DeviceType", "LM-2"},
        {"DeviceSerialNumber", shot.serial},
        {"DeviceFirmwareVersion", "1.2.3.7"},
        {"DeviceHardwareVersion", "HW-B"},
        {"CallerApplication", "SDK"}};
    Values values = shot.values;
    std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) {
        return Position(a.first) < Position(b.first);
    });
    for (const auto& [key, value] : values) {
        members.emplace_back(key, FixedText(value));
    }
    members.emplace_back("ShotType", shot.putt ? "Putt" : "Shot");
    std::string text = "{";
    for (const auto& [key, value] : members) {
        if (text.size() > 1) {
            text += ",\n";
        }
        try {
            text += nlohmann::json(key).dump() + ":" + nlohmann::json(value).dump();
        } catch (const nlohmann::json::exception& error) {
            throw std::invalid_argument("cannot write " + key + " as JSON: " + error.what());
        }
    }
    return text + "}";
}

Values PuttValues(std::mt19937& random) {
    const double ball = SixDecimals(Uniform(random, 1.0, 5.0));
    return {{"BallSpeed_MS", ball},
            {"Azimuth_DEG", Around(random, 0, 1, -3, 3)},
            {"FlightTotalDistance_M", Around(random, 0.6 * ball * ball, 0.3, 0.5, 15)}};
}

Values SwingValues(std::mt19937& random, Club club, double azimuth_mean) {
    // A club golfer's typical figures, the spin and launch falling as the
    // club gets longer, as launch monitor averages of such players show.
    struct Typical {
        double club_ms, efficiency, elevation_deg, back_spin_rpm;
    };
    static constexpr Typical kTypical[] = {
        {42.0, 1.45, 12.5, 3000},  // driver
        {36.0, 1.37, 13.5, 5000},  // 5-iron
        {34.0, 1.32, 17.0, 6500},  // 7-iron
        {32.0, 1.27, 21.0, 7800},  // 9-iron
        {30.0, 1.22, 24.0, 8600},  // pitching wedge
    };
    const Typical& typical = kTypical[static_cast<int>(club)];
    const double speed = Around(random, typical.club_ms, 1.5, 25, 50);
    const double efficiency = std::normal_distribution<double>(typical.efficiency, 0.03)(random);
    const double ball = SixDecimals(std::clamp(speed * efficiency, 30.0, 75.0));
    return {{"BallSpeed_MS", ball},
            {"ClubSpeed_MS", speed},
            {"Efficiency", SixDecimals(ball / speed)},
            {"Elevation_DEG", Around(random, typical.elevation_deg, 1.5, 5, 25)},
            {"Azimuth_DEG", Around(random, azimuth_mean, 2.0, -8, 8)},
            {"BackSpin_RPM", Around(random, typical.back_spin_rpm, 500, 1500, 9000)},
            {"SideSpin_RPM", Around(random, 0, 400, -1500, 1500)}};
}

hlx_service::ShotRecord SeedRecord(const SeedShot& shot) {
    hlx_service::ShotRecord record;
    record.received_ms = shot.received_ms;
    record.from = "127.0.0.1";
    record.bay = shot.bay;
    const std::string text = MessageText(shot);
    // The members as the service reads them from the message, the token left out.
    hlx_tools::ShotMessage message = hlx_tools::ReadShotMessage(text);
    if (!message.reasons.empty()) {
        throw std::invalid_argument("the service would refuse this shot: " +
                                    message.reasons.front());
    }
    for (hlx_tools::FlatMember& member : message.members) {
        if (member.key != hlx_tools::kTokenKey) {
            record.members.emplace_back(std::move(member.key), std::move(member.value));
        }
    }
    record.body = hlx_tools::ShownBody(text);
    // As the service computes it when it accepts a shot, under the default conditions.
    hlx_service::AddFlight(record, {});
    return record;
}

void SeedStore(const std::string& path, const std::vector<SeedShot>& shots) {
    std::mutex mutex;
    std::condition_variable answered;
    std::size_t answers = 0;
    std::string failure;
    // Declared after what its answers touch, so that it ends first when a
    // shot turns out invalid half way.
    const auto store = hlx_service::OpenShotStore("sqlite:" + path);
    for (std::size_t i = 0; i < shots.size(); ++i) {
        store->Insert(SeedRecord(shots[i]), [&, i](const hlx_service::InsertResult& result) {
            const std::lock_guard<std::mutex> lock(mutex);
            if (result.outcome != hlx_service::InsertOutcome::kStored && failure.empty()) {
                failure = "shot " + std::to_string(i) + " was not stored as a new shot" +
                          (result.error.empty() ? std::string() : ": " + result.error);
            }
            ++answers;
            answered.notify_one();
        });
    }
    // Close commits what is queued and answers it.
    store->Close();
    std::unique_lock<std::mutex> lock(mutex);
    if (!answered.wait_for(lock, std::chrono::minutes(10),
                           [&] { return answers == shots.size(); })) {
        throw std::runtime_error("the store did not answer every insert within 10 minutes");
    }
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
}

std::vector<SeedShot> RangeHistory(int shots, int bays, std::int64_t now_ms) {
    if (bays < 1) {
        throw std::invalid_argument("a history needs a bay");
    }
    std::mt19937 random(20261213);
    std::vector<SeedShot> history;
    history.reserve(static_cast<std::size_t>(std::max(shots, 0)));
    for (int bay = 1; bay <= bays; ++bay) {
        const int share = shots / bays + (bay <= shots % bays ? 1 : 0);
        BayHistory(random, bay, share, now_ms, history);
    }
    std::stable_sort(history.begin(), history.end(), [](const SeedShot& a, const SeedShot& b) {
        return a.received_ms < b.received_ms;
    });
    return history;
}

}  // namespace shot_seed
