#include "postgres/inserts.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "body_fingerprint.h"
#include "rejection_reasons.h"
#include "shot_flight.h"

namespace hlx_service {

namespace {

constexpr const char* kInsertShots = "hlx_insert_shots";
constexpr const char* kInsertRejection = "hlx_insert_rejection";
constexpr const char* kTrimRejections = "hlx_trim_rejections";

// Fixed leading parameters of the shot insert; member columns follow.
constexpr std::size_t kReceivedParam = 0, kSenderParam = 1, kBayParam = 2, kBodyParam = 3,
                      kFingerprintParam = 4, kFirstMemberParam = 5;

const char* SqlType(ColumnType type) {
    switch (type) {
        case ColumnType::kReal:
            return "double precision";
        case ColumnType::kInteger:
            return "integer";
        case ColumnType::kText:
            break;
    }
    return "text";
}

struct ParamColumn {
    std::string name;  // as the statement names it
    const char* type;
};

// The column each of a shot's parameters fills, in parameter order.
std::vector<ParamColumn> ParamColumns(const std::vector<StoredMember>& members) {
    std::vector<ParamColumn> columns = {{"received_ms", "bigint"},
                                        {"sender", "text"},
                                        {"bay", "text"},
                                        {"body", "text"},
                                        {"body_fingerprint", "bigint"}};
    for (const StoredMember& member : members) {
        columns.push_back({"\"" + std::string(member.key) + "\"", SqlType(member.type)});
    }
    for (const char* flight : kFlightColumns) {
        columns.push_back({flight, "double precision"});
    }
    columns.push_back({kFlightModelColumn, "integer"});
    columns.push_back({kFlightConditionsColumn, "text"});
    return columns;
}

// Adds a run of shots in one statement: each parameter is an array with an
// element per shot, and each row first finds the shot it repeats, the first
// only, so that a chain of repeats never stretches the window. That is a
// seek of serial and fingerprint, a shot or two; the window is written so
// that no index of the time matches it, since the statement's plan is made
// once per connection, and one made on a young table may prefer the time's
// index, which under load holds every shot of the last minutes. The
// statement does not see its own rows, so a run never holds two equal
// fingerprints (see Runs); it sees the rows the transaction's earlier
// statements added. Rows are added in the arrays' order; each answers with
// its fingerprint, which tells its shot.
std::string InsertShotsSql(const std::vector<StoredMember>& members) {
    const std::vector<ParamColumn> params = ParamColumns(members);
    std::string columns, values, arrays, names, serial;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string separator = i == 0 ? "" : ", ";
        columns += separator + params[i].name;
        values += separator + "v.p" + n;
        arrays += separator + "$" + n + "::" + params[i].type + "[]";
        names += separator + "p" + n;
        if (params[i].name == "\"DeviceSerialNumber\"") {
            serial = "v.p" + n;
        }
    }
    const std::string window = std::to_string(kRepeatWindowMs);
    const std::string received = "v.p" + std::to_string(kReceivedParam + 1);
    const std::string body = "v.p" + std::to_string(kBodyParam + 1);
    const std::string fingerprint = "v.p" + std::to_string(kFingerprintParam + 1);
    return "INSERT INTO shots (" + columns + ", repeat_of) SELECT " + values +
           ", (SELECT s.id FROM shots s WHERE s.\"DeviceSerialNumber\" = " + serial +
           " AND s.body_fingerprint = " + fingerprint + " AND s.received_ms - " + received +
           " BETWEEN -" + window + " AND " + window +
           " AND s.repeat_of IS NULL AND s.body = " + body +
           " ORDER BY s.id LIMIT 1) FROM unnest(" + arrays + ") WITH ORDINALITY AS v(" + names +
           ", ord) ORDER BY v.ord RETURNING id, repeat_of, body_fingerprint";
}

// Appends one element to an array's text ("{...}" without its closing
// brace): NULL, or the value quoted, its quotes and backslashes escaped.
void AppendElement(std::string& array, const PgParam& value) {
    if (array.size() > 1) {
        array += ',';
    }
    if (!value) {
        array += "NULL";
        return;
    }
    array += '"';
    for (const char c : *value) {
        if (c == '"' || c == '\\') {
            array += '\\';
        }
        array += c;
    }
    array += '"';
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
    PreparePg(connection_, kInsertShots, InsertShotsSql(members_));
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

std::vector<std::vector<const ShotRecord*>> PgInserts::Runs(
    const std::vector<const ShotRecord*>& shots) {
    std::vector<std::vector<const ShotRecord*>> runs;
    std::unordered_set<std::int64_t> fingerprints;
    for (const ShotRecord* shot : shots) {
        if (runs.empty() || !fingerprints.insert(BodyFingerprint(shot->body)).second) {
            runs.emplace_back();
            fingerprints = {BodyFingerprint(shot->body)};
        }
        runs.back().push_back(shot);
    }
    return runs;
}

std::vector<InsertResult> PgInserts::AddShots(const std::vector<const ShotRecord*>& run) {
    const PgResult rows = ExecPreparedPg(connection_, kInsertShots, RunParams(run));
    return RunResults(rows.get(), run);
}

InsertResult PgInserts::AddShot(const ShotRecord& shot) {
    return AddShots({&shot}).at(0);
}

void PgInserts::SendShots(PgPipeline& pipeline, const std::vector<const ShotRecord*>& run) const {
    pipeline.SendPrepared(kInsertShots, RunParams(run));
}

std::vector<InsertResult> PgInserts::RunResults(const PGresult* rows,
                                                const std::vector<const ShotRecord*>& run) {
    std::unordered_map<std::int64_t, std::size_t> shot_of;
    for (std::size_t i = 0; i < run.size(); ++i) {
        shot_of[BodyFingerprint(run[i]->body)] = i;
    }
    std::vector<InsertResult> results(run.size());
    std::size_t answered = 0;
    for (int row = 0; row < PQntuples(rows); ++row) {
        const auto found = shot_of.find(PgInt(rows, row, 2));
        if (found == shot_of.end() || results[found->second].id != 0) {
            break;
        }
        InsertResult& result = results[found->second];
        result.id = PgInt(rows, row, 0);
        result.repeat_of = PgOptionalInt(rows, row, 1);
        result.outcome = result.repeat_of ? InsertOutcome::kRepeat : InsertOutcome::kStored;
        ++answered;
    }
    if (answered != run.size() || static_cast<std::size_t>(PQntuples(rows)) != run.size()) {
        throw PgError("the insert of " + std::to_string(run.size()) + " shots answered " +
                          std::to_string(PQntuples(rows)) + " rows that do not match them",
                      false);
    }
    return results;
}

std::vector<PgParam> PgInserts::RunParams(const std::vector<const ShotRecord*>& run) const {
    std::vector<std::string> arrays;
    for (const ShotRecord* shot : run) {
        const std::vector<PgParam> params = ShotParams(*shot);
        arrays.resize(params.size(), "{");
        for (std::size_t i = 0; i < params.size(); ++i) {
            AppendElement(arrays[i], params[i]);
        }
    }
    std::vector<PgParam> params;
    params.reserve(arrays.size());
    for (std::string& array : arrays) {
        params.emplace_back(std::move(array) + "}");
    }
    return params;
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
