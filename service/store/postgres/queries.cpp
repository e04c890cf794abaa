#include "postgres/queries.h"

#include <string>
#include <variant>

#include "postgres/handles.h"
#include "rejection_reasons.h"
#include "shot_flight.h"
#include "shot_page_sql.h"
#include "stored_members.h"

namespace hlx_service {

namespace {

StoredShot ReadShot(const PGresult* rows, int row, const std::vector<StoredMember>& members) {
    StoredShot shot;
    shot.id = PgInt(rows, row, 0);
    shot.received_ms = PgInt(rows, row, 1);
    shot.from = PgText(rows, row, 2);
    shot.bay = PgOptionalText(rows, row, 3);
    shot.repeat_of = PgOptionalInt(rows, row, 4);
    for (std::size_t i = 0; i < members.size(); ++i) {
        const int column = kFirstMemberColumn + static_cast<int>(i);
        const StoredMember& member = members[i];
        if (member.type != ColumnType::kText) {
            if (const auto value = PgOptionalReal(rows, row, column)) {
                shot.values.emplace_back(std::string(member.key), *value);
            }
        } else {
            SetTextMember(shot, member.key, PgText(rows, row, column));
        }
    }
    const int flight = kFirstMemberColumn + static_cast<int>(members.size());
    shot.flight = FlightFromRow([&](int i) { return PgOptionalReal(rows, row, flight + i); });
    return shot;
}

}  // namespace

ShotPage QueryPgShots(PGconn* connection, const ShotQuery& query) {
    if (query.limit < 1) {
        return {};  // no page to fill (and none after it)
    }
    const std::vector<StoredMember> members = StoredMembers();
    const ShotPageSql built =
        BuildShotPageSql(query, members, {'$', HLX_IS_PUTT, "NOT " HLX_IS_PUTT});
    std::vector<PgParam> params;
    for (const auto& parameter : built.parameters) {
        if (const auto* number = std::get_if<std::int64_t>(&parameter)) {
            params.push_back(PgNumber(*number));
        } else {
            params.push_back(std::get<std::string>(parameter));
        }
    }
    const PgResult rows = ExecPg(connection, built.sql, params);
    ShotPage page;
    const int count = PQntuples(rows.get());
    for (int row = 0; row < count; ++row) {
        if (page.shots.size() == static_cast<std::size_t>(query.limit)) {
            page.next = page.shots.back().id;
            break;
        }
        page.shots.push_back(ReadShot(rows.get(), row, members));
    }
    return page;
}

namespace {

// id, received_ms, sender, status, reasons, the body (or its head), and the
// body's length in bytes.
Rejection ReadPgRejection(PGresult* rows, int row) {
    Rejection rejection;
    rejection.id = PgInt(rows, row, 0);
    rejection.received_ms = PgInt(rows, row, 1);
    rejection.from = PgText(rows, row, 2);
    rejection.status = static_cast<int>(PgInt(rows, row, 3));
    rejection.reasons = ReasonsFromJson(PgText(rows, row, 4));
    rejection.body = PgText(rows, row, 5);
    rejection.body_bytes = PgInt(rows, row, 6);
    return rejection;
}

}  // namespace

std::vector<Rejection> QueryPgRejections(PGconn* connection, int limit) {
    const PgResult rows =
        ExecPg(connection,
               "SELECT id, received_ms, sender, status, reasons, left(body, " +
                   std::to_string(kRejectionHeadChars) +
                   "), octet_length(body) FROM rejections ORDER BY id DESC LIMIT $1",
               // Below 0 is no limit, as in SQLite.
               {limit < 0 ? PgParam() : PgNumber(std::int64_t{limit})});
    std::vector<Rejection> rejections;
    const int count = PQntuples(rows.get());
    for (int row = 0; row < count; ++row) {
        rejections.push_back(ReadPgRejection(rows.get(), row));
    }
    return rejections;
}

std::optional<Rejection> QueryPgRejection(PGconn* connection, std::int64_t id) {
    const PgResult rows = ExecPg(connection,
                                 "SELECT id, received_ms, sender, status, reasons, body,"
                                 " octet_length(body) FROM rejections WHERE id = $1",
                                 {PgNumber(id)});
    if (PQntuples(rows.get()) == 0) {
        return std::nullopt;
    }
    return ReadPgRejection(rows.get(), 0);
}

}  // namespace hlx_service
