// Shots written straight into a store file, as the service would have stored
// them, so that tests and benchmarks can start from a history whose receive
// times lie in the past.
#ifndef HLX_TESTS_SERVICE_SHOT_SEED_H
#define HLX_TESTS_SERVICE_SHOT_SEED_H

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "shot_store.h"

namespace shot_seed {

struct SeedShot {
    std::int64_t received_ms = 0;  // UTC, milliseconds since 1970
    std::string serial;            // DeviceSerialNumber
    std::optional<std::string> bay;
    bool putt = false;
    // Measurements under their message keys (BallSpeed_MS, ...), in any
    // order; each is posted as "%f" text, so six decimals are kept.
    std::vector<std::pair<std::string, double>> values;
};

// The clubs a seeded session is played with.
enum class Club { kDriver, kFiveIron, kSevenIron, kNineIron, kWedge };

// One full shot with the club, as a club golfer hits it: club speed,
// efficiency, launch angle and back spin around the club's typical values
// (a driver launches low with little spin, a wedge high with much), azimuth
// around azimuth_mean and side spin around none; each value within the
// range the device measures, to six decimals.
std::vector<std::pair<std::string, double>> SwingValues(std::mt19937& random, Club club,
                                                        double azimuth_mean);

// One putt: ball speed, azimuth around the line and the distance it rolls.
std::vector<std::pair<std::string, double>> PuttValues(std::mt19937& random);

// The message the library would post for this shot, in its text layout:
// one member a line, no token.
std::string MessageText(const SeedShot& shot);

// The record the service makes of the message the library would post for
// this shot (no token, from 127.0.0.1): the body is that message's text, the
// members are read back from it. Throws std::invalid_argument for a shot
// whose message the service would refuse (an unknown key, efficiency without
// club speed, a serial that is not UTF-8).
hlx_service::ShotRecord SeedRecord(const SeedShot& shot);

// Stores the shots, in their order, in the SQLite file at path (created when
// missing). Throws std::runtime_error unless every one is stored as a new
// shot.
void SeedStore(const std::string& path, const std::vector<SeedShot>& shots);

// A range's plausible history ending at now_ms, the same for the same
// arguments: `bays` bays ("Bay 01", ... with serials "LM2-000001", ...) with
// `shots` shots between them, oldest first, in sessions of 20 to 80 shots a
// few seconds to a minute apart and over 30 minutes between sessions, each
// with one club; about one session in ten is putts.
std::vector<SeedShot> RangeHistory(int shots, int bays, std::int64_t now_ms);

}  // namespace shot_seed

#endif
