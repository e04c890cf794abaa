#include "postgres/inserts.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <variant>

#include "body_fingerprint.h"
#include "rejection_reasons.h"
#include "shot_flight.h"

namespace hlx_service {

namespace {

constexpr const char* kInsertShot = "hlx_insert_shot";
constexpr const char* kInsertRejection = "hlx_insert_rejection";
constexpr const char* kTrimRejections = "hlx_trim_rejections";

// Fixed leading parameters of the shot insert; member columns follow.
constexpr std::size_t kReceivedParam = 0, kSenderParam = 1, kBayParam = 2, kBodyParam = 3,
                      kFingerprintParam = 4, kFirstMemberParam = 5;

// The first shot the new one repeats, found in the same statement that adds
// it: the first only, so that a chain of repeats never stretches the window;
// an index seek on (serial, fingerprint, time). It sees the rows the
// transaction added before, so equal shots of one batch repeat each other.
std::string InsertShotSql(const std::vector<StoredMember>& members) {
    std::string serial;
    std::string columns = "received_ms, sender, bay, body, body_fingerprint, repeat_of";
    std::string values = "$1, $2, $3, $4, $5, (SELECT id FROM first)";
    for (std::size_t i = 0; i < members.size(); ++i) {
        const std::string param = "$" + std::to_string(kFirstMemberParam + i + 1);
        columns += ", \"" + std::string(members[i].key) + "\"";
        values += ", " + param;
        if (members[i].key == "DeviceSerialNumber") {
            serial = param;
        }
    }
    // The flight columns, then the model and conditions, follow the members.
    columns += FlightColumnList() + ", " + kFlightModelColumn + ", " + kFlightConditionsColumn;
    for (std::size_t i = 0; i < kFlightColumns.size() + 2; ++i) {
        values += ", $" + std::to_string(kFirstMemberParam + members.size() + i + 1);
    }
    const std::string window = std::to_string(kRepeatWindowMs);
    return "WITH first AS (SELECT id FROM shots WHERE \"DeviceSerialNumber\" = " + serial +
           " AND body_fingerprint = $5 AND received_ms BETWEEN $1::bigint - " + window +
           " AND $1::bigint + " + window +
           " AND repeat_of IS NULL AND body = $4 ORDER BY id LIMIT 1)"
           " INSERT INTO shots (" +
           columns + ") VALUES (" + values + ") RETURNING id, repeat_of";
}

PgParam Param(const StoredValue& value) {
    return std::visit(
        [](const auto& v) -> PgParam {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return std::nullopt;
            } else if constexpr (std::is_same_v<V, std::string>) {
                return PgSafeText(v);
            } else {
                return PgNumber(v);
            }
        },
        value);
}

const std::string* SerialOf(const ShotRecord& shot) {
    for (const auto& [key, text] : shot.members) {
        if (key == "DeviceSerialNumber") {
            return &text;
        }
    }
    return nullptr;
}

}  // namespace

PgInserts::PgInserts(PGconn* connection) : connection_(connection), members_(StoredMembers()) {
    for (std::size_t i = 0; i < members_.size(); ++i) {
        column_of_[members_[i].rule_position] = i;
    }
    PreparePg(connection_, kInsertShot, InsertShotSql(members_));
    PreparePg(connection_, kInsertRejection,
              "INSERT INTO rejections (received_ms, sender, status, reasons, body)"
              " VALUES ($1, $2, $3, $4, $5)");
    // $2: whether the trim is of the 403s, kept apart from the rest.
    PreparePg(connection_, kTrimRejections,
              "DELETE FROM rejections WHERE (status = 403) = $2::boolean AND id < (SELECT id"
              " FROM rejections WHERE (status = 403) = $2::boolean ORDER BY id DESC LIMIT 1"
              " OFFSET $1::bigint - 1)");
}

std::vector<std::int64_t> PgInserts::LockKeys(const std::vector<const ShotRecord*>& shots) {
    std::vector<std::int64_t> keys;
    for (const ShotRecord* shot : shots) {
        if (const std::string* serial = SerialOf(*shot)) {
            keys.push_back(BodyFingerprint(*serial));
        }
        if (shot->bay) {
            keys.push_back(BodyFingerprint("bay label\n" + *shot->bay));
        }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

InsertResult PgInserts::AddShot(const ShotRecord& shot) {
    const PgResult row = ExecPreparedPg(connection_, kInsertShot, ShotParams(shot));
    return ShotResult(row.get());
}

void PgInserts::SendShot(PgPipeline& pipeline, const ShotRecord& shot) const {
    pipeline.SendPrepared(kInsertShot, ShotParams(shot));
}

InsertResult PgInserts::ShotResult(const PGresult* row) {
    InsertResult result;
    result.id = PgInt(row, 0, 0);
    result.repeat_of = PgOptionalInt(row, 0, 1);
    result.outcome = result.repeat_of ? InsertOutcome::kRepeat : InsertOutcome::kStored;
    return result;
}

std::vector<PgParam> PgInserts::ShotParams(const ShotRecord& shot) const {
    const std::size_t flight = kFirstMemberParam + members_.size();
    std::vector<PgParam> params(flight + kFlightColumns.size() + 2);
    for (const auto& [key, text] : shot.members) {
        const auto position = hlx_tools::ShotMemberPosition(key);
        if (!position || !column_of_[*position]) {
            continue;  // the token, or a key the rules do not know
        }
        const std::size_t column = *column_of_[*position];
        params[kFirstMemberParam + column] = Param(ParseStoredValue(members_[column].type, text));
    }
    params[kReceivedParam] = PgNumber(shot.received_ms);
    params[kSenderParam] = PgSafeText(shot.from);
    if (shot.bay) {
        params[kBayParam] = PgSafeText(*shot.bay);
    }
    params[kBodyParam] = PgSafeText(shot.body);
    params[kFingerprintParam] = PgNumber(BodyFingerprint(shot.body));
    // Figures NULL without flight; model and conditions NULL when not computed.
    if (shot.flight) {
        const auto values = FlightColumnValues(*shot.flight);
        for (std::size_t i = 0; i < values.size(); ++i) {
            params[flight + i] = PgNumber(values[i]);
        }
    }
    if (!shot.flight_conditions.empty()) {
        params[flight + kFlightColumns.size()] = PgNumber(std::int64_t{kBallFlightModelVersion});
        params[flight + kFlightColumns.size() + 1] = PgSafeText(shot.flight_conditions);
    }
    return params;
}

void PgInserts::AddRejection(const Rejection& rejection) {
    ExecPreparedPg(connection_, kInsertRejection,
                   {PgNumber(rejection.received_ms), PgSafeText(rejection.from),
                    PgNumber(std::int64_t{rejection.status}), ReasonsJson(rejection.reasons),
                    PgSafeText(rejection.body)});
}

void PgInserts::KeepLastRejections(std::size_t limit) {
    for (const char* forbidden : {"false", "true"}) {
        ExecPreparedPg(connection_, kTrimRejections,
                       {PgNumber(static_cast<std::int64_t>(limit)), forbidden});
    }
}

}  // namespace hlx_service
