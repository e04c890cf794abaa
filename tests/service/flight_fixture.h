// A store at schema version 2 with shots in it (HLX_STORE_V2:
// data/store_v2.db, written by the service before flight was stored;
// data/make_store_v2.sh made it), and what the migration must compute for
// each of its shots.
#ifndef HLX_TESTS_SERVICE_FLIGHT_FIXTURE_H
#define HLX_TESTS_SERVICE_FLIGHT_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ball_flight.h"
#include "shot_flight.h"
#include "shot_store.h"
#include "sqlite/handles.h"

namespace flight_fixture {

inline constexpr int kFixtureShots = 8;

// Shot k (id k + 1) of the file: its launch, none for the shot without
// back spin and the putt. Absent azimuth and side spin count as 0; the last
// shot repeats the first.
inline std::optional<hlx_service::Launch> FixtureLaunch(int k) {
    using L = hlx_service::Launch;
    const std::optional<L> launches[kFixtureShots] = {L{74.0, 10.9, -1.5, 2700, -300},
                                                      L{54.0, 16.3, 2.0, 7000, 450},
                                                      L{46.0, 24.2, 0, 9300, 0},
                                                      L{70.0, 12.0, 0.8, 3000, 0},
                                                      std::nullopt,
                                                      L{60.0, 14.0, 0, 5000, 0},
                                                      std::nullopt,
                                                      L{74.0, 10.9, -1.5, 2700, -300}};
    return launches[k % kFixtureShots];
}

inline std::optional<std::array<double, hlx_service::kFlightColumns.size()>> Columns(
    const std::optional<hlx_service::FlightFigures>& figures) {
    if (!figures) {
        return std::nullopt;
    }
    return hlx_service::FlightColumnValues(*figures);
}

// Every shot of the store, repeats too, oldest first.
inline std::vector<hlx_service::StoredShot> AllShots(hlx_service::ShotStore& store) {
    std::vector<hlx_service::StoredShot> all;
    hlx_service::ShotQuery query;
    query.repeats = true;
    query.limit = 500;
    for (;;) {
        hlx_service::ShotPage page = store.Shots(query);
        all.insert(all.begin(), page.shots.rbegin(), page.shots.rend());
        if (!page.next) {
            return all;
        }
        query.before_id = page.next;
    }
}

// Each shot with id N has the flight of fixture shot (N - 1) % 8 under
// `conditions`, exactly as the model computes it; `count` shots in all.
inline void ExpectFixtureFlights(hlx_service::ShotStore& store,
                                 const hlx_service::FlightConditions& conditions,
                                 std::size_t count) {
    const std::vector<hlx_service::StoredShot> shots = AllShots(store);
    ASSERT_EQ(shots.size(), count);
    std::size_t flown = 0;
    for (const hlx_service::StoredShot& shot : shots) {
        const auto launch = FixtureLaunch(static_cast<int>(shot.id - 1));
        const auto flight = launch ? hlx_service::ComputeFlight(*launch, conditions) : std::nullopt;
        const auto expected =
            flight ? std::optional(hlx_service::FiguresOf(*flight)) : std::nullopt;
        EXPECT_EQ(Columns(shot.flight), Columns(expected)) << "shot " << shot.id;
        flown += shot.flight ? 1 : 0;
    }
    // Every shot with back spin flies, whatever the model's accuracy.
    EXPECT_EQ(flown, count / kFixtureShots * 6);
}

// The columns of the fixture's shots table but the id, quoted for SQL.
inline std::vector<std::string> CopiedColumns(sqlite3* db) {
    const auto info = hlx_service::PrepareSqlite(db, "PRAGMA table_info(shots)", false);
    std::vector<std::string> columns;
    while (hlx_service::StepSqlite(info.get())) {
        const std::string name = hlx_service::ColumnText(info.get(), 1);
        if (name != "id") {
            columns.push_back("\"" + name + "\"");
        }
    }
    return columns;
}

// Doubles the shots, the copies after the originals in id order, so that
// shot N + 8k is shot N again.
inline std::string DoublingSql(const std::vector<std::string>& columns) {
    std::string list;
    for (const std::string& column : columns) {
        list += (list.empty() ? "" : ", ") + column;
    }
    return "INSERT INTO shots (" + list + ") SELECT " + list + " FROM shots ORDER BY id";
}

// A StoreLog that keeps its lines.
struct LogLines {
    std::vector<std::string> lines;
    hlx_service::StoreLog Log() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

// The two lines of a recompute of `count` shots: how many at the start, and
// the end (a migration's other lines aside).
inline void ExpectRecomputeLines(std::vector<std::string> lines, std::size_t count) {
    lines.erase(
        std::remove_if(lines.begin(), lines.end(),
                       [](const std::string& line) { return line.rfind("flight: ", 0) != 0; }),
        lines.end());
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    const std::string many = " " + std::to_string(count) + " stored shots";
    EXPECT_EQ(lines[0].rfind("flight: computing the flight of" + many, 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("flight: computed the flight of" + many + " in ", 0), 0u) << lines[1];
}

}  // namespace flight_fixture

#endif
