#include "sqlite_queries.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "sqlite_handles.h"
#include "stored_members.h"

namespace hlx_service {

namespace {

constexpr std::string_view kShotKeyColumns = "id, received_ms, sender, bay, repeat_of";
constexpr int kFirstMemberColumn = 5;

// Where the text members land in a StoredShot.
struct TextField {
    std::string_view key;
    std::string StoredShot::*field;
};
constexpr TextField kTextFields[] = {
    {"DeviceType", &StoredShot::device_type},
    {"DeviceSerialNumber", &StoredShot::device_serial},
    {"DeviceFirmwareVersion", &StoredShot::firmware},
    {"DeviceHardwareVersion", &StoredShot::hardware},
    {"Company", &StoredShot::company},
    {"Facility", &StoredShot::facility},
    {"BayID", &StoredShot::bay_id},
    {"SessionGuid", &StoredShot::session_guid},
    {"CallerApplication", &StoredShot::caller_application},
};

std::string Quoted(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

StoredShot ReadShot(sqlite3_stmt* row, const std::vector<StoredMember>& members) {
    StoredShot shot;
    shot.id = sqlite3_column_int64(row, 0);
    shot.received_ms = sqlite3_column_int64(row, 1);
    shot.from = ColumnText(row, 2);
    shot.bay = ColumnOptionalText(row, 3);
    shot.repeat_of = ColumnOptionalInt(row, 4);
    for (std::size_t i = 0; i < members.size(); ++i) {
        const int column = kFirstMemberColumn + static_cast<int>(i);
        const StoredMember& member = members[i];
        if (member.type != ColumnType::kText) {
            if (const auto value = ColumnOptionalReal(row, column)) {
                shot.values.emplace_back(std::string(member.key), *value);
            }
        } else if (member.key == "ShotType") {
            shot.putt = ColumnText(row, column) == "Putt";
        } else {
            for (const TextField& text : kTextFields) {
                if (text.key == member.key) {
                    shot.*text.field = ColumnText(row, column);
                }
            }
        }
    }
    return shot;
}

using Parameter = std::variant<std::int64_t, std::string>;

void AddFilter(std::string& where, std::vector<Parameter>& parameters, const char* condition,
               Parameter value) {
    parameters.push_back(std::move(value));
    where += " AND " + std::string(condition) + std::to_string(parameters.size());
}

// The figures each kind of shot gets per bay.
constexpr std::string_view kShotMeasures[] = {"BallSpeed_MS", "ClubSpeed_MS", "Elevation_DEG",
                                              "Azimuth_DEG",  "BackSpin_RPM", "SideSpin_RPM",
                                              "Efficiency"};
constexpr std::string_view kPuttMeasures[] = {"BallSpeed_MS", "FlightTotalDistance_M"};

std::vector<std::string_view> AllMeasures() {
    std::vector<std::string_view> all(std::begin(kShotMeasures), std::end(kShotMeasures));
    for (const std::string_view key : kPuttMeasures) {
        if (std::find(all.begin(), all.end(), key) == all.end()) {
            all.push_back(key);
        }
    }
    return all;
}

// One row per (label, kind): counts and times, then per measure its count,
// mean and population variance (two passes, so large values keep precision).
std::string BaysSql(const std::vector<std::string_view>& measures) {
    std::string picked, means, figures;
    for (std::size_t i = 0; i < measures.size(); ++i) {
        const std::string m = "m" + std::to_string(i), a = "a" + std::to_string(i);
        picked += ", " + Quoted(measures[i]) + " AS " + m;
        means += ", avg(" + m + ") AS " + a;
        figures += ", count(s." + m + "), a." + a + ", avg((s." + m + " - a." + a + ") * (s." + m +
                   " - a." + a + "))";
    }
    return "WITH s AS (SELECT coalesce(bay, \"DeviceSerialNumber\") AS label,"
           " bay IS NOT NULL AS mapped, coalesce(\"ShotType\" = 'Putt', 0) AS putt, received_ms" +
           picked +
           " FROM shots WHERE repeat_of IS NULL),"
           " a AS (SELECT label, putt" +
           means +
           " FROM s GROUP BY label, putt)"
           " SELECT s.label, s.putt, max(s.mapped), count(*), min(s.received_ms),"
           " max(s.received_ms)" +
           figures +
           " FROM s JOIN a ON s.label IS a.label AND s.putt = a.putt"
           " GROUP BY s.label, s.putt ORDER BY s.label, s.putt";
}

template <std::size_t N>
std::vector<MeasureSummary> PickMeasures(sqlite3_stmt* row,
                                         const std::vector<std::string_view>& measures,
                                         const std::string_view (&wanted)[N]) {
    constexpr int kFirstFigure = 6;
    std::vector<MeasureSummary> picked;
    for (const std::string_view key : wanted) {
        const auto at = std::find(measures.begin(), measures.end(), key) - measures.begin();
        const int column = kFirstFigure + 3 * static_cast<int>(at);
        MeasureSummary summary;
        summary.key = std::string(key);
        summary.count = sqlite3_column_int64(row, column);
        summary.mean = ColumnOptionalReal(row, column + 1).value_or(0.0);
        summary.stddev =
            std::sqrt(std::max(0.0, ColumnOptionalReal(row, column + 2).value_or(0.0)));
        picked.push_back(std::move(summary));
    }
    return picked;
}

template <std::size_t N>
std::vector<MeasureSummary> NoMeasures(const std::string_view (&wanted)[N]) {
    std::vector<MeasureSummary> none;
    for (const std::string_view key : wanted) {
        none.push_back({std::string(key), 0, 0, 0});
    }
    return none;
}

}  // namespace

ShotPage QueryShots(SqliteReadConnection& connection, const ShotQuery& query) {
    if (query.limit < 1) {
        return {};  // no page to fill (and none after it)
    }
    const std::vector<StoredMember> members = StoredMembers();
    std::string sql = "SELECT " + std::string(kShotKeyColumns);
    for (const StoredMember& member : members) {
        sql += ", " + Quoted(member.key);
    }
    // Only fixed conditions enter the text; every value is bound.
    std::string where = " WHERE 1";
    std::vector<Parameter> parameters;
    if (!query.repeats) {
        where += " AND repeat_of IS NULL";
    }
    if (query.putt) {
        where += *query.putt ? " AND \"ShotType\" IS 'Putt'" : " AND \"ShotType\" IS NOT 'Putt'";
    }
    if (query.bay) {
        AddFilter(where, parameters, "coalesce(bay, \"DeviceSerialNumber\") = ?", *query.bay);
    }
    if (query.device) {
        AddFilter(where, parameters, "\"DeviceSerialNumber\" = ?", *query.device);
    }
    if (query.since_ms) {
        AddFilter(where, parameters, "received_ms >= ?", *query.since_ms);
    }
    if (query.until_ms) {
        AddFilter(where, parameters, "received_ms < ?", *query.until_ms);
    }
    if (query.before_id) {
        AddFilter(where, parameters, "id < ?", *query.before_id);
    }
    // One row past the page tells whether another page follows.
    parameters.emplace_back(static_cast<std::int64_t>(query.limit) + 1);
    sql += " FROM shots" + where + " ORDER BY id DESC LIMIT ?" + std::to_string(parameters.size());

    sqlite3_stmt* const stmt = connection.Statement(sql);
    const StatementUse use(stmt);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        if (const auto* number = std::get_if<std::int64_t>(&parameters[i])) {
            BindInt(stmt, index, *number);
        } else {
            BindText(stmt, index, std::get<std::string>(parameters[i]));
        }
    }
    ShotPage page;
    while (StepSqlite(stmt)) {
        if (page.shots.size() == static_cast<std::size_t>(query.limit)) {
            page.next = page.shots.back().id;
            break;
        }
        page.shots.push_back(ReadShot(stmt, members));
    }
    return page;
}

std::vector<BaySummary> QueryBays(SqliteReadConnection& connection) {
    const std::vector<std::string_view> measures = AllMeasures();
    sqlite3_stmt* const stmt = connection.Statement(BaysSql(measures));
    const StatementUse use(stmt);
    std::vector<BaySummary> bays;
    while (StepSqlite(stmt)) {
        const std::string label = ColumnText(stmt, 0);
        if (bays.empty() || bays.back().bay != label) {
            BaySummary bay;
            bay.bay = label;
            bay.shot_measures = NoMeasures(kShotMeasures);
            bay.putt_measures = NoMeasures(kPuttMeasures);
            bay.first_ms = sqlite3_column_int64(stmt, 4);
            bay.last_ms = bay.first_ms;
            bays.push_back(std::move(bay));
        }
        BaySummary& bay = bays.back();
        const bool putt = sqlite3_column_int(stmt, 1) != 0;
        bay.mapped = bay.mapped || sqlite3_column_int(stmt, 2) != 0;
        (putt ? bay.putts : bay.shots) = sqlite3_column_int64(stmt, 3);
        bay.first_ms = std::min<std::int64_t>(bay.first_ms, sqlite3_column_int64(stmt, 4));
        bay.last_ms = std::max<std::int64_t>(bay.last_ms, sqlite3_column_int64(stmt, 5));
        if (putt) {
            bay.putt_measures = PickMeasures(stmt, measures, kPuttMeasures);
        } else {
            bay.shot_measures = PickMeasures(stmt, measures, kShotMeasures);
        }
    }
    return bays;
}

std::vector<Rejection> QueryRejections(SqliteReadConnection& connection, int limit) {
    sqlite3_stmt* const stmt = connection.Statement(
        "SELECT id, received_ms, sender, status, reasons, body FROM rejections"
        " ORDER BY id DESC LIMIT ?");
    const StatementUse use(stmt);
    BindInt(stmt, 1, limit);
    std::vector<Rejection> rejections;
    while (StepSqlite(stmt)) {
        Rejection rejection;
        rejection.id = sqlite3_column_int64(stmt, 0);
        rejection.received_ms = sqlite3_column_int64(stmt, 1);
        rejection.from = ColumnText(stmt, 2);
        rejection.status = sqlite3_column_int(stmt, 3);
        const auto reasons = nlohmann::json::parse(ColumnText(stmt, 4), nullptr, false);
        if (reasons.is_array()) {
            for (const auto& reason : reasons) {
                if (reason.is_string()) {
                    rejection.reasons.push_back(reason.get<std::string>());
                }
            }
        }
        rejection.body = ColumnText(stmt, 5);
        rejections.push_back(std::move(rejection));
    }
    return rejections;
}

}  // namespace hlx_service
