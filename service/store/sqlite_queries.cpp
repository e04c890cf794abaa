#include "sqlite_queries.h"

#include <nlohmann/json.hpp>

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
