#include "sqlite/queries.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

#include "rejection_reasons.h"
#include "shot_flight.h"
#include "shot_page_sql.h"
#include "sqlite/handles.h"
#include "stored_members.h"

namespace hlx_service {

namespace {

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
        } else {
            SetTextMember(shot, member.key, ColumnText(row, column));
        }
    }
    const int flight = kFirstMemberColumn + static_cast<int>(members.size());
    shot.flight = FlightFromRow([&](int i) { return ColumnOptionalReal(row, flight + i); });
    return shot;
}

// Whether the page's filters hold kSortedTimeRangeLimit shots or more,
// counted no further than that along the narrowest index the page could
// seek: the bay's within the time range (a bay's session in a busy day is a
// few dozen shots among thousands), else the receive time's, else the
// device's. An unfiltered page walks the ids anyway.
bool HoldsManyShots(SqliteReadConnection& connection, const ShotQuery& query) {
    const bool timed = query.since_ms || query.until_ms;
    // Each counts a row past the first ?1 - 1, if there is one.
    const char* sql = "SELECT 1 FROM shots WHERE \"DeviceSerialNumber\" = ?2 LIMIT 1 OFFSET ?1";
    if (query.bay) {
        sql =
            "SELECT 1 FROM shots WHERE coalesce(bay, \"DeviceSerialNumber\") = ?2 AND "
            "received_ms >= ?3 AND received_ms < ?4 LIMIT 1 OFFSET ?1";
    } else if (timed) {
        sql = "SELECT 1 FROM shots WHERE received_ms >= ?3 AND received_ms < ?4 LIMIT 1 OFFSET ?1";
    } else if (!query.device) {
        return false;
    }
    sqlite3_stmt* const stmt = connection.Statement(sql);
    const StatementUse use(stmt);
    BindInt(stmt, 1, kSortedTimeRangeLimit - 1);
    if (query.bay || !timed) {
        BindText(stmt, 2, query.bay ? *query.bay : *query.device);
    }
    if (query.bay || timed) {
        BindInt(stmt, 3, query.since_ms.value_or(std::numeric_limits<std::int64_t>::min()));
        BindInt(stmt, 4, query.until_ms.value_or(std::numeric_limits<std::int64_t>::max()));
    }
    return StepSqlite(stmt);
}

}  // namespace

ShotPage QueryShots(SqliteReadConnection& connection, const ShotQuery& query) {
    if (query.limit < 1) {
        return {};  // no page to fill (and none after it)
    }
    const std::vector<StoredMember> members = StoredMembers();
    const ShotPageSql built =
        BuildShotPageSql(query, members, {'?', HLX_IS_PUTT " = 1", HLX_IS_PUTT " = 0"},
                         !HoldsManyShots(connection, query));
    const std::vector<std::variant<std::int64_t, std::string>>& parameters = built.parameters;
    sqlite3_stmt* const stmt = connection.Statement(built.sql);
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

namespace {

// id, received_ms, sender, status, reasons, the body (or its head), and the
// body's length in bytes.
Rejection ReadRejection(sqlite3_stmt* stmt) {
    Rejection rejection;
    rejection.id = sqlite3_column_int64(stmt, 0);
    rejection.received_ms = sqlite3_column_int64(stmt, 1);
    rejection.from = ColumnText(stmt, 2);
    rejection.status = sqlite3_column_int(stmt, 3);
    rejection.reasons = ReasonsFromJson(ColumnText(stmt, 4));
    rejection.body = ColumnText(stmt, 5);
    rejection.body_bytes = sqlite3_column_int64(stmt, 6);
    return rejection;
}

}  // namespace

std::vector<Rejection> QueryRejections(SqliteReadConnection& connection, int limit) {
    // substr counts characters of a text, as PostgreSQL's left does.
    static const std::string kSql =
        "SELECT id, received_ms, sender, status, reasons, substr(body, 1, " +
        std::to_string(kRejectionHeadChars) +
        "), length(CAST(body AS BLOB)) FROM rejections ORDER BY id DESC LIMIT ?";
    sqlite3_stmt* const stmt = connection.Statement(kSql);
    const StatementUse use(stmt);
    BindInt(stmt, 1, limit);
    std::vector<Rejection> rejections;
    while (StepSqlite(stmt)) {
        rejections.push_back(ReadRejection(stmt));
    }
    return rejections;
}

std::optional<Rejection> QueryRejection(SqliteReadConnection& connection, std::int64_t id) {
    sqlite3_stmt* const stmt = connection.Statement(
        "SELECT id, received_ms, sender, status, reasons, body, length(CAST(body AS BLOB))"
        " FROM rejections WHERE id = ?");
    const StatementUse use(stmt);
    BindInt(stmt, 1, id);
    if (!StepSqlite(stmt)) {
        return std::nullopt;
    }
    return ReadRejection(stmt);
}

}  // namespace hlx_service
