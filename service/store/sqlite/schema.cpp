#include "sqlite/schema.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "bay_figures.h"
#include "bay_reads_sql.h"
#include "bay_sums_refill.h"
#include "bay_sums_sql.h"
#include "shot_page_sql.h"
#include "shot_store.h"

namespace hlx_service {

namespace {

// From an empty database to version 1. A step is never edited once released;
// a change of schema is a new step. The member columns carry the message keys
// as their names.
constexpr const char* kStepTo1 = R"sql(
CREATE TABLE shots (
    id INTEGER PRIMARY KEY,
    received_ms INTEGER NOT NULL,
    sender TEXT NOT NULL,
    bay TEXT,
    body TEXT NOT NULL,
    body_fingerprint INTEGER NOT NULL,
    repeat_of INTEGER REFERENCES shots(id),
    "SessionGuid" TEXT,
    "Company" TEXT,
    "Facility" TEXT,
    "BayID" TEXT,
    "DeviceType" TEXT,
    "DeviceSerialNumber" TEXT,
    "DeviceFirmwareVersion" TEXT,
    "DeviceHardwareVersion" TEXT,
    "CallerApplication" TEXT,
    "BallSpeed_MS" REAL,
    "Azimuth_DEG" REAL,
    "Elevation_DEG" REAL,
    "BackSpin_RPM" REAL,
    "SideSpin_RPM" REAL,
    "ClubSpeed_MS" REAL,
    "Efficiency" REAL,
    "ClubSpeedAtImpact_MS" REAL,
    "AngleOfAttack_DEG" REAL,
    "ClubPath_DEG" REAL,
    "FaceToTarget_DEG" REAL,
    "Lie_DEG" REAL,
    "Loft_DEG" REAL,
    "FaceImpactHorizontal_MM" REAL,
    "FaceImpactVertical_MM" REAL,
    "FAxis_DEG" REAL,
    "ClosureRate_DEGS" REAL,
    "Algorithm" INTEGER,
    "LaunchSpinTotal_RPM" REAL,
    "LaunchSpinAxis_DEG" REAL,
    "FlightCarryDistance_M" REAL,
    "IdealBallSpeed_RPM" REAL,
    "SkidDistance_MM" REAL,
    "FullRoll_RPM" REAL,
    "FlightTotalDistance_M" REAL,
    "AzimuthDeflection_DEG" REAL,
    "DecelerationAfterRoll_MS2" REAL,
    "Stimp_M" REAL,
    "TimeToFullRoll_S" REAL,
    "ShotType" TEXT
);
-- The repeat check looks up one device's recent shots with one body.
CREATE INDEX shots_repeat_check ON shots ("DeviceSerialNumber", body_fingerprint, received_ms);
CREATE TABLE rejections (
    id INTEGER PRIMARY KEY,
    received_ms INTEGER NOT NULL,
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
ALTER TABLE shots ADD COLUMN carry_m REAL;
ALTER TABLE shots ADD COLUMN total_m REAL;
ALTER TABLE shots ADD COLUMN apex_m REAL;
ALTER TABLE shots ADD COLUMN offline_m REAL;
ALTER TABLE shots ADD COLUMN total_offline_m REAL;
ALTER TABLE shots ADD COLUMN flight_time_s REAL;
ALTER TABLE shots ADD COLUMN landing_angle_deg REAL;
ALTER TABLE shots ADD COLUMN flight_model INTEGER;
ALTER TABLE shots ADD COLUMN flight_conditions TEXT;
CREATE INDEX shots_flight_unset ON shots (id) WHERE flight_model IS NULL;
CREATE TABLE flight_basis (model INTEGER NOT NULL, conditions TEXT NOT NULL);
)sql";

// The triggers named `name`_insert, _delete, _update_old and _update_new
// that keep sums equal to the shots: `add` adds NEW to them, `take` takes
// OLD out.
std::string SumsTriggersSql(const std::string& name, const std::string& add,
                            const std::string& take) {
    const std::string update = "AFTER UPDATE OF " + SummedColumnList() + " ON shots WHEN ";
    return "CREATE TRIGGER " + name + "_insert AFTER INSERT ON shots WHEN " + CountedRowSql("NEW") +
           " BEGIN " + add + " END;\nCREATE TRIGGER " + name +
           "_delete AFTER DELETE ON shots WHEN " + CountedRowSql("OLD") + " BEGIN " + take +
           " END;\nCREATE TRIGGER " + name + "_update_old " + update + CountedRowSql("OLD") +
           " BEGIN " + take + " END;\nCREATE TRIGGER " + name + "_update_new " + update +
           CountedRowSql("NEW") + " BEGIN " + add + " END;\n";
}

constexpr BaySumsDialect kDialect{"REAL", " WITHOUT ROWID", "INSERT OR IGNORE", ""};

// The one set of triggers of both sums (from version 5), counting values
// up to `limit`: an upsert a table for an insert.
std::string BaySumsTriggersSql(double limit) {
    return SumsTriggersSql(
        "bay_sums",
        UpsertIntoBaySumsSql(kBayDays, "NEW", limit) +
            UpsertIntoBaySumsSql(kBayHours, "NEW", limit),
        TakeFromBaySumsSql(kBayDays, "OLD", limit) + TakeFromBaySumsSql(kBayHours, "OLD", limit));
}

// An index for the receive time and one for the kind (a device's shots
// seek shots_repeat_check, which leads with the serial), and the per-bay, per-day sums with the
// triggers that keep them, filled from the shots already stored. Its text follows BayFigureKeys()
// as they are at version 4: a change of keys is a new step.
std::string StepTo4() {
    return std::string(
               "CREATE INDEX shots_by_time ON shots (received_ms);\n"
               "CREATE INDEX shots_by_kind ON shots (") +
           kIsPuttSql + ", id);\n" + CreateBaySumsSql(kBayDays, kDialect) +
           SumsTriggersSql("bay_days", AddToBaySumsSql(kBayDays, "NEW", kDialect, kFirstSumsLimit),
                           TakeFromBaySumsSql(kBayDays, "OLD", kFirstSumsLimit)) +
           FillBaySumsSql(kBayDays, kFigureValueLimit);
}

// The bay's index with repeat_of in it, and the per-bay, per-hour sums
// beside the per-day ones, filled from the shots already stored; one set of triggers keeps both, so
// a shot costs one trigger call, not two, and one statement a table.
std::string StepTo5() {
    return std::string(kCoveredBayIndexSql) +
           "DROP TRIGGER bay_days_insert;\nDROP TRIGGER bay_days_delete;\n"
           "DROP TRIGGER bay_days_update_old;\nDROP TRIGGER bay_days_update_new;\n" +
           CreateBaySumsSql(kBayHours, kDialect) + BaySumsTriggersSql(kFirstSumsLimit) +
           FillBaySumsSql(kBayHours, kFigureValueLimit);
}

// The triggers of version 6: values beyond the figures' limit are no
// longer counted (1e200 made a square infinite, and taking it out again
// NaN, which SQLite stores as NULL). The sums are then filled again
// (RefillBaySums), which also repairs a store whose sums are already
// infinite.
std::string StepTo6() {
    return "DROP TRIGGER bay_sums_insert;\nDROP TRIGGER bay_sums_delete;\n"
           "DROP TRIGGER bay_sums_update_old;\nDROP TRIGGER bay_sums_update_new;\n" +
           BaySumsTriggersSql(kFigureValueLimit);
}

// The step that takes a database from version n to n + 1.
std::string Step(std::int64_t n) {
    const std::array<const char*, 3> fixed = {kStepTo1, kStepTo2, kStepTo3};
    if (n < static_cast<std::int64_t>(fixed.size())) {
        return fixed[static_cast<std::size_t>(n)];
    }
    if (n == 3) {
        return StepTo4();
    }
    return n == 4 ? StepTo5() : StepTo6();
}

// The version whose step fills the sums again from the shots.
constexpr std::int64_t kSumsRefilledVersion = 6;

std::int64_t ReadInt(sqlite3* db, const char* sql) {
    const SqliteStmt stmt = PrepareSqlite(db, sql, false);
    return StepSqlite(stmt.get()) ? sqlite3_column_int64(stmt.get(), 0) : 0;
}

BaySumsRefillDb RefillDb(sqlite3* db) {
    BaySumsRefillDb refill;
    refill.exec = [db](const std::string& sql) { ExecSqlite(db, sql.c_str()); };
    refill.number = [db](const std::string& sql) {
        const SqliteStmt stmt = PrepareSqlite(db, sql.c_str(), false);
        return StepSqlite(stmt.get()) ? ColumnOptionalInt(stmt.get(), 0) : std::nullopt;
    };
    return refill;
}

void RefuseNewer(std::int64_t version, const std::string& where) {
    if (version > kSqliteSchemaVersion) {
        throw StoreOpenError(where + " holds shot store schema version " + std::to_string(version) +
                             ", newer than this program's " + std::to_string(kSqliteSchemaVersion) +
                             ": run the newer shot-service that wrote it");
    }
}

}  // namespace

void CheckSqliteFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || info.st_size == 0) {
        return;  // a new or empty file is an empty database
    }
    std::int64_t version = 0;
    std::int64_t objects = 0;
    try {
        const SqliteDb db = OpenSqlite({path, false}, true, 2000);
        objects = ReadInt(db.get(), "SELECT count(*) FROM sqlite_schema");
        version = ReadInt(db.get(), "PRAGMA user_version");
    } catch (const SqliteError& error) {
        if ((error.code() & 0xff) == SQLITE_NOTADB) {
            throw StoreOpenError(path + " is not an SQLite database; it was left as it is");
        }
        throw StoreOpenError("cannot read " + path + ": " + error.what());
    }
    RefuseNewer(version, path);
    if (version == 0 && objects > 0) {
        throw StoreOpenError(path +
                             " is an SQLite database of something else (tables, no shot store "
                             "schema version); it was left as it is");
    }
}

void CreatePrivateFile(const std::string& path) {
    // O_EXCL: a file that exists keeps its owner's choice of mode. A failure
    // is left to SQLite's open, which says why in its own words.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}

void ApplyWriterSettings(sqlite3* db) {
    // Every commit reaches the disk before the shots in it are answered.
    ExecSqlite(db, "PRAGMA synchronous=FULL");
}

void PrepareSqliteSchema(sqlite3* db, bool file, int version, const StoreLog& log) {
    if (file) {
        const SqliteStmt stmt = PrepareSqlite(db, "PRAGMA journal_mode=WAL", false);
        const std::string mode = StepSqlite(stmt.get()) ? ColumnText(stmt.get(), 0) : std::string();
        if (mode != "wal") {
            throw SqliteError(SQLITE_ERROR,
                              "the database cannot use WAL (journal mode " + mode + ")");
        }
    }
    ApplyWriterSettings(db);
    ExecSqlite(db, "BEGIN IMMEDIATE");
    try {
        const std::int64_t found = ReadInt(db, "PRAGMA user_version");
        RefuseNewer(found, "the database");
        const auto start = std::chrono::steady_clock::now();
        for (auto step = found; step < version; ++step) {
            ExecSqlite(db, Step(step).c_str());
            if (step + 1 == kSumsRefilledVersion && found > 0) {
                RefillBaySums(RefillDb(db), kRefillBatch, kFigureValueLimit, log);
            }
            ExecSqlite(db, ("PRAGMA user_version=" + std::to_string(step + 1)).c_str());
        }
        ExecSqlite(db, "COMMIT");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        for (const BaySumsTable& filled : FilledSums(found, version, kSumsRefilledVersion)) {
            if (log) {
                log(BaySumsFilledLine(filled, ReadInt(db, SummedShotsSql(filled).c_str()),
                                      took.count()));
            }
        }
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace hlx_service
