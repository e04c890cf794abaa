#include "service/range_day.h"

#include <algorithm>
#include <optional>
#include <random>

namespace shot_seed {

namespace {

constexpr std::int64_t kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute;

// A run of one club, or of putts (no club).
struct Run {
    std::optional<Club> club;
    int count = 0;
};

struct Bay {
    const char* serial;
    const char* label;  // none: not in the bays file
};

// A player's session at a bay from `start`: the runs in order, a ball every
// 25 to 70 seconds, aimed a little off line as players are. Returns the time
// of its last shot.
std::int64_t Play(std::mt19937& random, const Bay& bay, std::int64_t start,
                  const std::vector<Run>& runs, std::vector<SeedShot>& out) {
    const double aim = std::uniform_real_distribution<double>(-2.0, 2.0)(random);
    std::uniform_int_distribution<std::int64_t> pause(25 * kSecond, 70 * kSecond);
    std::int64_t at = start;
    for (const Run& run : runs) {
        for (int i = 0; i < run.count; ++i) {
            SeedShot shot;
            shot.received_ms = at;
            shot.serial = bay.serial;
            if (bay.label != nullptr) {
                shot.bay = bay.label;
            }
            shot.putt = !run.club;
            shot.values = run.club ? SwingValues(random, *run.club, aim) : PuttValues(random);
            out.push_back(std::move(shot));
            at += pause(random);
        }
    }
    return out.back().received_ms;
}

// Where a session must start for its `balls` shots to end about `before`
// now: an average of 47.5 s between balls.
std::int64_t StartFor(std::int64_t now, std::int64_t before, int balls) {
    return now - before - static_cast<std::int64_t>(balls - 1) * 47500;
}

int Balls(const std::vector<Run>& runs) {
    int balls = 0;
    for (const Run& run : runs) {
        balls += run.count;
    }
    return balls;
}

}  // namespace

RangeDay MakeRangeDay(std::int64_t now) {
    const Bay bays[] = {{"LM2-204811", "Bay 1"}, {"LM2-204812", "Bay 2"}, {"LM2-204815", "Bay 3"},
                        {"LM2-204820", "Bay 4"}, {"LM2-204823", "Bay 5"}, {"LM2-204824", "Bay 6"},
                        {"LM2-204830", "Bay 7"}, {"LM2-204831", "Bay 8"}};
    const Bay spare = {"LM2-211930", nullptr};
    RangeDay day;
    for (const Bay& bay : bays) {
        day.bays_file += std::string(bay.serial) + "," + bay.label + "\n";
        day.tiles.emplace_back(bay.label);
    }
    day.tiles.emplace_back(spare.serial);

    std::mt19937 random(20261214);
    std::vector<SeedShot>& shots = day.shots;
    const auto session = [&](const Bay& bay, std::int64_t ended_before,
                             const std::vector<Run>& runs) {
        Play(random, bay, StartFor(now, ended_before, Balls(runs)), runs, shots);
    };
    using C = Club;
    // Bay 1: irons in the morning, and a player now working up to the driver.
    session(bays[0], 5 * kHour, {{C::kSevenIron, 30}, {C::kFiveIron, 15}});
    session(bays[0], 2 * kMinute, {{C::kWedge, 10}, {C::kNineIron, 15}, {C::kDriver, 20}});
    // Bay 2: done 40 minutes ago.
    session(bays[1], 40 * kMinute, {{C::kSevenIron, 25}, {C::kDriver, 20}});
    // Bay 3, the pictured one: a morning session, and one through the bag
    // that began with a few putts on the mat.
    session(bays[2], 4 * kHour, {{C::kNineIron, 20}, {C::kDriver, 15}});
    const std::vector<Run> featured = {{std::nullopt, 3},   {C::kWedge, 8},    {C::kNineIron, 8},
                                       {C::kSevenIron, 10}, {C::kFiveIron, 8}, {C::kDriver, 12}};
    session(bays[2], 3 * kMinute, featured);
    day.featured_bay = bays[2].label;
    day.featured_putts = featured.front().count;
    day.featured_shots = Balls(featured) - day.featured_putts;
    // Bay 4: a putting lesson.
    session(bays[3], 90 * kMinute, {{std::nullopt, 25}});
    // Bay 5: last played yesterday evening.
    session(bays[4], 20 * kHour, {{C::kDriver, 30}});
    // Bay 6: wedges an hour ago, a new player since.
    session(bays[5], 70 * kMinute, {{C::kWedge, 30}});
    session(bays[5], 1 * kMinute, {{C::kSevenIron, 8}});
    // Bay 7: busy now.
    session(bays[6], 1 * kMinute, {{C::kDriver, 15}, {C::kFiveIron, 10}});
    // Bay 8 is new: nothing yet. The spare device was tried this morning.
    session(spare, 4 * kHour + 30 * kMinute, {{C::kSevenIron, 6}});
    std::stable_sort(shots.begin(), shots.end(), [](const SeedShot& a, const SeedShot& b) {
        return a.received_ms < b.received_ms;
    });

    // Refused: a host of a newer version with a member this service does not
    // know, and a body cut short on its way.
    SeedShot one = shots.back();
    one.received_ms = now;
    const std::string text = MessageText(one);
    const auto type = text.find("\"ShotType\"");
    day.refused.push_back(text.substr(0, type) + "\"SmashFactor\":\"1.45\",\n" + text.substr(type));
    day.refused.push_back(text.substr(0, text.size() / 2));
    return day;
}

}  // namespace shot_seed
