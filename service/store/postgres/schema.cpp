#include "postgres/schema.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "bay_figures.h"
#include "bay_reads_sql.h"
#include "bay_sums_refill.h"
#include "bay_sums_sql.h"
#include "postgres/handles.h"
#include "shot_page_sql.h"
#include "shot_store.h"

namespace hlx_service {

namespace {

// From an empty database to version 1. A step is never edited once released;
// a change of schema is a new step. The member columns carry the message keys
// as their names. Labels and serials compare byte by byte ("C"), as SQLite
// does, so that bays come in the same order from every engine. repeat_of has
// no foreign key: a table partitioned by time cannot be its target.
constexpr const char* kStepTo1 = R"sql(
CREATE TABLE shots (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    received_ms BIGINT NOT NULL,
    sender TEXT NOT NULL,
    bay TEXT COLLATE "C",
    body TEXT NOT NULL,
    body_fingerprint BIGINT NOT NULL,
    repeat_of BIGINT,
    "SessionGuid" TEXT,
    "Company" TEXT,
    "Facility" TEXT,
    "BayID" TEXT,
    "DeviceType" TEXT,
    "DeviceSerialNumber" TEXT COLLATE "C",
    "DeviceFirmwareVersion" TEXT,
    "DeviceHardwareVersion" TEXT,
    "CallerApplication" TEXT,
    "BallSpeed_MS" DOUBLE PRECISION,
    "Azimuth_DEG" DOUBLE PRECISION,
    "Elevation_DEG" DOUBLE PRECISION,
    "BackSpin_RPM" DOUBLE PRECISION,
    "SideSpin_RPM" DOUBLE PRECISION,
    "ClubSpeed_MS" DOUBLE PRECISION,
    "Efficiency" DOUBLE PRECISION,
    "ClubSpeedAtImpact_MS" DOUBLE PRECISION,
    "AngleOfAttack_DEG" DOUBLE PRECISION,
    "ClubPath_DEG" DOUBLE PRECISION,
    "FaceToTarget_DEG" DOUBLE PRECISION,
    "Lie_DEG" DOUBLE PRECISION,
    "Loft_DEG" DOUBLE PRECISION,
    "FaceImpactHorizontal_MM" DOUBLE PRECISION,
    "FaceImpactVertical_MM" DOUBLE PRECISION,
    "FAxis_DEG" DOUBLE PRECISION,
    "ClosureRate_DEGS" DOUBLE PRECISION,
    "Algorithm" INTEGER,
    "LaunchSpinTotal_RPM" DOUBLE PRECISION,
    "LaunchSpinAxis_DEG" DOUBLE PRECISION,
    "FlightCarryDistance_M" DOUBLE PRECISION,
    "IdealBallSpeed_RPM" DOUBLE PRECISION,
    "SkidDistance_MM" DOUBLE PRECISION,
    "FullRoll_RPM" DOUBLE PRECISION,
    "FlightTotalDistance_M" DOUBLE PRECISION,
    "AzimuthDeflection_DEG" DOUBLE PRECISION,
    "DecelerationAfterRoll_MS2" DOUBLE PRECISION,
    "Stimp_M" DOUBLE PRECISION,
    "TimeToFullRoll_S" DOUBLE PRECISION,
    "ShotType" TEXT
);
-- The repeat check looks up one device's recent shots with one body.
CREATE INDEX shots_repeat_check ON shots ("DeviceSerialNumber", body_fingerprint, received_ms);
CREATE TABLE rejections (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    received_ms BIGINT NOT NULL,
    sender TEXT NOT NULL,
    status INTEGER NOT NULL,
    reasons TEXT NOT NULL,
    body TEXT NOT NULL
);
)sql";

// The page reads a bay's shots by time: a bay's label is its mapped name or
// else the device serial, the expression the reads use.
constexpr const char* kStepTo2 = R"sql(
CREATE INDEX shots_by_bay ON shots (coalesce(bay, "DeviceSerialNumber"), received_ms);
)sql";

// Each shot's flight beside its values, and what it was computed with; the
// basis every row was last computed with (none yet: the store computes
// every row at open), and an index of the rows stored without flight.
constexpr const char* kStepTo3 = R"sql(
ALTER TABLE shots
    ADD COLUMN carry_m DOUBLE PRECISION,
    ADD COLUMN total_m DOUBLE PRECISION,
    ADD COLUMN apex_m DOUBLE PRECISION,
    ADD COLUMN offline_m DOUBLE PRECISION,
    ADD COLUMN total_offline_m DOUBLE PRECISION,
    ADD COLUMN flight_time_s DOUBLE PRECISION,
    ADD COLUMN landing_angle_deg DOUBLE PRECISION,
    ADD COLUMN flight_model INTEGER,
    ADD COLUMN flight_conditions TEXT;
CREATE INDEX shots_flight_unset ON shots (id) WHERE flight_model IS NULL;
CREATE TABLE flight_basis (model INTEGER NOT NULL, conditions TEXT NOT NULL);
)sql";

constexpr BaySumsDialect kDialect{"DOUBLE PRECISION", "", "INSERT", " ON CONFLICT DO NOTHING"};

// The row trigger `name`_change on `events`, run by the function
// hlx_`name`_change, that keeps sums equal to the shots (`add` adds NEW to
// them, `take` takes OLD out): every change of a shot moves its buckets'
// sums, in the change's transaction (partition_by_month.sql creates the
// triggers again on the partitioned table).
std::string ChangedRowFunctionSql(const char* create, const std::string& name,
                                  const std::string& add, const std::string& take) {
    return std::string(create) + " hlx_" + name +
           "_change() RETURNS trigger LANGUAGE plpgsql AS $body$\n"
           "BEGIN\nIF TG_OP <> 'INSERT' AND " +
           CountedRowSql("OLD") + " THEN\n" + take + "END IF;\nIF TG_OP <> 'DELETE' AND " +
           CountedRowSql("NEW") + " THEN\n" + add + "END IF;\nRETURN NULL;\nEND\n$body$;\n";
}

std::string SumsTriggerSql(const std::string& name, const std::string& add, const std::string& take,
                           const char* events) {
    return ChangedRowFunctionSql("CREATE FUNCTION", name, add, take) + "CREATE TRIGGER " + name +
           "_change AFTER " + events + " ON shots FOR " + "EACH ROW EXECUTE FUNCTION hlx_" + name +
           "_change();\n";
}

// What the row trigger runs for a row added (both tables' upserts) and one
// taken out, counting values up to `limit`.
std::string UpsertedRowSql(double limit) {
    return UpsertIntoBaySumsSql(kBayDays, "NEW", limit) +
           UpsertIntoBaySumsSql(kBayHours, "NEW", limit);
}
std::string TakenRowSql(double limit) {
    return TakeFromBaySumsSql(kBayDays, "OLD", limit) + TakeFromBaySumsSql(kBayHours, "OLD", limit);
}

// What the statement trigger runs for an insert's rows "added" from
// version 6: an upsert a table.
std::string UpsertedRowsSql(double limit) {
    return UpsertRowsIntoBaySumsSql(kBayDays, "added", limit) +
           UpsertRowsIntoBaySumsSql(kBayHours, "added", limit);
}

// The statement trigger `name`_add, run by hlx_`name`_add, that adds an
// insert's rows (the transition table "added") to the sums all at once:
// a writer's batch is one statement, and a trigger a row cost far more
// than the row.
std::string AddedRowsFunctionSql(const char* create, const std::string& name,
                                 const std::string& add_rows) {
    return std::string(create) + " hlx_" + name +
           "_add() RETURNS trigger LANGUAGE plpgsql AS $body$\nBEGIN\n" + add_rows +
           "RETURN NULL;\nEND\n$body$;\n";
}

std::string AddedRowsTriggerSql(const std::string& name, const std::string& add_rows) {
    return AddedRowsFunctionSql("CREATE FUNCTION", name, add_rows) + "CREATE TRIGGER " + name +
           "_add AFTER INSERT ON shots REFERENCING NEW TABLE AS added FOR EACH STATEMENT "
           "EXECUTE FUNCTION hlx_" +
           name + "_add();\n";
}

// An index for the receive time and one for the kind (a device's shots
// seek shots_repeat_check, which leads with the serial), and the per-bay, per-day sums with the
// trigger that keeps them, filled from the shots already stored. Its text follows BayFigureKeys()
// as they are at version 4: a change of keys is a new step.
std::string StepTo4() {
    return std::string(
               "CREATE INDEX shots_by_time ON shots (received_ms);\n"
               "CREATE INDEX shots_by_kind ON shots (") +
           kIsPuttSql + ", id);\n" + CreateBaySumsSql(kBayDays, kDialect) +
           SumsTriggerSql("bay_days", AddToBaySumsSql(kBayDays, "NEW", kDialect, kFirstSumsLimit),
                          TakeFromBaySumsSql(kBayDays, "OLD", kFirstSumsLimit),
                          "INSERT OR UPDATE OR DELETE") +
           FillBaySumsSql(kBayDays, kFigureValueLimit);
}

// The bay's index with repeat_of in it; the per-bay, per-hour sums beside
// the per-day ones, filled from the shots already stored; labels that
// compare byte by byte, as the shots' do, so that a shot's label seeks its
// bucket's row by the whole primary key (under the default collation every
// sums update scanned the bucket's entries of every label); and one set of
// triggers for both tables: an insert moves them once a statement, an
// update or deletion once a row.
std::string StepTo5() {
    return std::string(kCoveredBayIndexSql) +
           "DROP TRIGGER bay_days_change ON shots;\nDROP FUNCTION hlx_bay_days_change();\n" +
           CreateBaySumsSql(kBayHours, kDialect) +
           "ALTER TABLE bay_days ALTER COLUMN label TYPE TEXT COLLATE \"C\";\n"
           "ALTER TABLE bay_hours ALTER COLUMN label TYPE TEXT COLLATE \"C\";\n" +
           SumsTriggerSql("bay_sums", UpsertedRowSql(kFirstSumsLimit), TakenRowSql(kFirstSumsLimit),
                          "UPDATE OR DELETE") +
           AddedRowsTriggerSql("bay_sums",
                               AddRowsToBaySumsSql(kBayDays, "added", kFirstSumsLimit) +
                                   AddRowsToBaySumsSql(kBayHours, "added", kFirstSumsLimit)) +
           FillBaySumsSql(kBayHours, kFigureValueLimit);
}

// The insert's sums in one statement a table rather than two, without a
// sort per bucket and value: the same sums for about a quarter less of the
// server's time a shot. The trigger stays; only its function changes.
std::string StepTo6() {
    return AddedRowsFunctionSql("CREATE OR REPLACE FUNCTION", "bay_sums",
                                UpsertedRowsSql(kFirstSumsLimit));
}

// Both triggers' functions count only the values the figures count
// (1e200 made a square infinite, and taking it out again NaN); the sums
// are then filled again (RefillBaySums), which also repairs a database
// whose sums are already infinite or NaN. The triggers stay.
std::string StepTo7() {
    return ChangedRowFunctionSql("CREATE OR REPLACE FUNCTION", "bay_sums",
                                 UpsertedRowSql(kFigureValueLimit),
                                 TakenRowSql(kFigureValueLimit)) +
           AddedRowsFunctionSql("CREATE OR REPLACE FUNCTION", "bay_sums",
                                UpsertedRowsSql(kFigureValueLimit));
}

// The step that takes a database from version n to n + 1.
std::string Step(std::int64_t n) {
    const std::array<const char*, 3> fixed = {kStepTo1, kStepTo2, kStepTo3};
    if (n < static_cast<std::int64_t>(fixed.size())) {
        return fixed[static_cast<std::size_t>(n)];
    }
    switch (n) {
        case 3:
            return StepTo4();
        case 4:
            return StepTo5();
        case 5:
            return StepTo6();
        default:
            return StepTo7();
    }
}

// The version whose step fills the sums again from the shots.
constexpr std::int64_t kSumsRefilledVersion = 7;

BaySumsRefillDb RefillDb(PGconn* connection) {
    BaySumsRefillDb refill;
    refill.exec = [connection](const std::string& sql) { ExecPgScript(connection, sql.c_str()); };
    refill.number = [connection](const std::string& sql) {
        const PgResult result = ExecPg(connection, sql);
        return PQntuples(result.get()) > 0 ? PgOptionalInt(result.get(), 0, 0) : std::nullopt;
    };
    return refill;
}

// The session lock every instance holds while it looks at and migrates the
// schema.
class SchemaLock {
  public:
    explicit SchemaLock(PGconn* connection) : connection_(connection) {
        ExecPg(connection_, "SELECT pg_advisory_lock($1)", {Key()});
    }
    ~SchemaLock() {
        try {
            ExecPg(connection_, "SELECT pg_advisory_unlock($1)", {Key()});
        } catch (const PgError&) {
            // a lost session has released it
        }
    }
    SchemaLock(const SchemaLock&) = delete;
    SchemaLock& operator=(const SchemaLock&) = delete;

  private:
    static PgParam Key() { return PgNumber(std::int64_t{0x686c785f73686f74}); }  // "hlx_shot"
    PGconn* connection_;
};

bool Exists(PGconn* connection, const char* table) {
    const PgResult result = ExecPg(connection, "SELECT to_regclass($1) IS NOT NULL", {table});
    return PgBool(result.get(), 0, 0);
}

// Returns the version found.
std::int64_t Migrate(PGconn* connection, int version, const StoreLog& log) {
    std::int64_t found = 0;
    if (Exists(connection, "shot_store_schema")) {
        const PgResult result =
            ExecPg(connection, "SELECT coalesce(max(version), 0) FROM shot_store_schema");
        found = PgInt(result.get(), 0, 0);
    } else if (Exists(connection, "shots") || Exists(connection, "rejections")) {
        throw StoreOpenError(
            "the database holds tables named shots or rejections but no shot store schema "
            "version: it belongs to something else and was left as it is");
    } else {
        ExecPg(connection, "CREATE TABLE shot_store_schema (version INTEGER NOT NULL)");
        ExecPg(connection, "INSERT INTO shot_store_schema VALUES (0)");
    }
    if (found > kPgSchemaVersion) {
        throw StoreOpenError("the database holds shot store schema version " +
                             std::to_string(found) + ", newer than this program's " +
                             std::to_string(kPgSchemaVersion) +
                             ": run the newer shot-service that wrote it");
    }
    for (auto step = found; step < version; ++step) {
        ExecPgScript(connection, Step(step).c_str());
        if (step + 1 == kSumsRefilledVersion && found > 0) {
            RefillBaySums(RefillDb(connection), kRefillBatch, kFigureValueLimit, log);
        }
        ExecPg(connection, "UPDATE shot_store_schema SET version = $1", {PgNumber(step + 1)});
    }
    return found;
}

}  // namespace

void PreparePgSchema(PGconn* connection, int version, const std::function<void()>& then,
                     const StoreLog& log) {
    const SchemaLock lock(connection);
    ExecPg(connection, "BEGIN");
    try {
        const auto start = std::chrono::steady_clock::now();
        const std::int64_t found = Migrate(connection, version, log);
        ExecPg(connection, "COMMIT");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        for (const BaySumsTable& filled : FilledSums(found, version, kSumsRefilledVersion)) {
            if (log) {
                const PgResult summed = ExecPg(connection, SummedShotsSql(filled));
                log(BaySumsFilledLine(filled, PgInt(summed.get(), 0, 0), took.count()));
            }
        }
    } catch (...) {
        try {
            ExecPg(connection, "ROLLBACK");
        } catch (const PgError&) {
            // the connection is gone, and the transaction with it
        }
        throw;
    }
    if (then) {
        then();
    }
}

}  // namespace hlx_service
