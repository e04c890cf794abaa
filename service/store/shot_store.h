// Where the service keeps its shots: one interface, one backend per engine
// (SQLite, PostgreSQL). A post is answered 200 only after its shot is
// committed, so Insert reports back once the transaction that holds it has
// ended.
#ifndef HLX_SERVICE_SHOT_STORE_H
#define HLX_SERVICE_SHOT_STORE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ball_flight.h"

namespace hlx_service {

// A shot's flight as the store keeps it: the model's figures without the path.
struct FlightFigures {
    double carry_m = 0, total_m = 0, apex_m = 0;
    double offline_m = 0, total_offline_m = 0;  // positive to the right
    double flight_time_s = 0, landing_angle_deg = 0;
};

// An accepted message, as the store is to keep it.
struct ShotRecord {
    std::int64_t received_ms = 0;    // UTC, milliseconds since 1970
    std::string from;                // the sender's address
    std::optional<std::string> bay;  // the bay label of the device serial, if mapped
    std::string body;                // as received, with the token redacted
    // Every member of the message but the token, in the order it stood, the
    // value as decoded text. The store types them by the message rules.
    std::vector<std::pair<std::string, std::string>> members;
    // The flight, computed when the shot was accepted (none: the shot has no
    // flight), and the conditions text it was computed with, by this
    // program's model. An empty text: not computed; the store computes it
    // at its next start.
    std::optional<FlightFigures> flight;
    std::string flight_conditions;
};

enum class InsertOutcome {
    kStored,       // a new shot, committed
    kRepeat,       // committed as a repeat of an earlier shot
    kUnavailable,  // nothing stored: the store failed (disk full, I/O, lock)
};

struct InsertResult {
    InsertOutcome outcome = InsertOutcome::kUnavailable;
    std::int64_t id = 0;                    // the row written
    std::optional<std::int64_t> repeat_of;  // the first shot, for a repeat
    std::string error;                      // why, when unavailable
};

struct StoredShot {
    std::int64_t id = 0;
    std::int64_t received_ms = 0;
    std::string from;
    std::optional<std::string> bay;
    bool putt = false;
    std::string device_type, device_serial, firmware, hardware;
    std::string company, facility, bay_id, session_guid, caller_application;
    // Each measurement member the message had, under its message key, in
    // the message's order.
    std::vector<std::pair<std::string, double>> values;
    std::optional<std::int64_t> repeat_of;
    std::optional<FlightFigures> flight;  // none for a putt or a launch without flight
};

struct ShotQuery {
    std::optional<std::string> bay;     // the bay label, or the serial of an unmapped device
    std::optional<std::string> device;  // device serial
    std::optional<bool> putt;           // kind=putt / kind=shot
    std::optional<std::int64_t> since_ms, until_ms;  // received, inclusive / exclusive
    std::optional<std::int64_t> before_id;           // ids below this only
    int limit = 100;
    bool repeats = false;  // include repeats
};

struct ShotPage {
    std::vector<StoredShot> shots;     // newest first
    std::optional<std::int64_t> next;  // `before` for the next page, none at the end
};

struct MeasureSummary {
    std::string key;  // the message key, e.g. "BallSpeed_MS"
    std::int64_t count = 0;
    double mean = 0;
    double stddev = 0;  // population standard deviation; 0 for one value
};

// Which received shots a bay's figures cover; every bay is listed whatever
// the range.
struct BayQuery {
    std::optional<std::string> bay;                  // one bay only
    std::optional<std::int64_t> since_ms, until_ms;  // received, inclusive / exclusive
};

struct BaySummary {
    std::string bay;  // the label, or the device serial where unmapped
    bool mapped = false;
    std::int64_t shots = 0, putts = 0;          // in the range
    std::int64_t first_ms = 0, last_ms = 0;     // in the range; 0 when it holds none
    std::optional<std::int64_t> latest_ms;      // the bay's last shot ever
    std::vector<MeasureSummary> shot_measures;  // ball speed, club speed, elevation, azimuth, back
                                                // spin, side spin, efficiency, carry, total,
                                                // offline
    std::vector<MeasureSummary> putt_measures;  // ball speed, total distance
};

// The same body from the same device serial within this long of the first
// shot's receive time is that shot again.
inline constexpr std::int64_t kRepeatWindowMs = 180'000;

// A bay's run of shots with no gap of more than 30 minutes between them.
inline constexpr std::int64_t kSessionGapMs = 30 * 60 * 1000;

struct SessionQuery {
    std::string bay;
    std::optional<std::int64_t> until_ms;  // sessions that start before this only
    int limit = 20;
};

struct Session {
    std::int64_t first_ms = 0, last_ms = 0;  // received, repeats included
    std::int64_t shots = 0, putts = 0, repeats = 0;
};

struct SessionPage {
    std::vector<Session> sessions;           // newest first
    std::optional<std::int64_t> next_until;  // `until` for the next page, none at the end
};

struct Rejection {
    std::int64_t id = 0;  // assigned by the store
    std::int64_t received_ms = 0;
    std::string from;
    int status = 0;
    std::vector<std::string> reasons;
    std::string body;             // capped, token redacted; in a list, its head only
    std::int64_t body_bytes = 0;  // the length of the whole body, as read
};

// The characters of a body a list of refusals holds; the whole body is
// read by its id.
inline constexpr int kRejectionHeadChars = 200;

// Figures for the service's metrics.
struct StoreStats {
    static constexpr std::array<double, 10> kLatencyBounds = {0.001, 0.002, 0.005, 0.01, 0.02,
                                                              0.05,  0.1,   0.25,  0.5,  1.0};
    std::uint64_t shots_stored = 0;
    std::uint64_t repeats = 0;
    std::uint64_t commits = 0;
    std::uint64_t failed_commits = 0;
    std::uint64_t batched_shots = 0;  // the shots of all commits: over `commits`, the mean batch
    std::array<std::uint64_t, kLatencyBounds.size() + 1>
        commit_latency{};             // per bound, then +Inf; not cumulative
    double commit_seconds = 0;        // all commits together
    std::uint64_t shots_removed = 0;  // rows DeleteReceivedBefore took out, repeats included
    std::uint64_t reads_waiting = 0;  // reads waiting now for a connection of a bounded pool
};

// The store cannot be opened: not a database, a newer schema, a path that
// cannot be created. The text says which, for the operator.
class StoreOpenError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A read that failed (I/O error, lock past its bound): the caller answers 503.
class StoreReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A deletion of old shots that failed (I/O error, a lock past its bound):
// nothing of its transaction was removed. A call that commits in steps (a
// partition dropped, then a batch) says what its earlier steps removed.
class StoreWriteError : public std::runtime_error {
  public:
    explicit StoreWriteError(const std::string& what, std::int64_t removed = 0)
        : std::runtime_error(what), removed_(removed) {}
    // The rows this call took out, committed, before it failed.
    std::int64_t removed() const { return removed_; }

  private:
    std::int64_t removed_;
};

class ShotStore {
  public:
    virtual ~ShotStore() = default;

    // Queues the shot for the writer, which commits concurrent shots
    // together, decides in the same transaction whether it repeats an
    // earlier one (same body from the same device serial within 3 minutes
    // of its receive time), then calls `done` once, on its own thread.
    virtual void Insert(ShotRecord shot, std::function<void(InsertResult)> done) = 0;

    // Keeps a refused message: the last 10,000 of the 403s and of the others
    // each, so that junk cannot push out refused tokens. Best effort: a store
    // that fails loses the refusal, never a shot.
    virtual void AddRejection(Rejection rejection) = 0;

    // Reads; each throws StoreReadError when the store fails.
    virtual ShotPage Shots(const ShotQuery& query) = 0;
    virtual std::vector<BaySummary> Bays(const BayQuery& query) = 0;  // by label
    virtual SessionPage Sessions(const SessionQuery& query) = 0;
    // Newest first, each body cut to kRejectionHeadChars characters.
    virtual std::vector<Rejection> Rejections(int limit) = 0;
    // One refusal with its whole body; nothing when there is none of the id.
    virtual std::optional<Rejection> RejectionById(std::int64_t id) = 0;

    // Whether a trivial query is answered now.
    virtual bool Healthy() = 0;

    virtual StoreStats Stats() const = 0;

    // Takes out up to `batch` of the shots received before `cutoff_ms`,
    // oldest first, in one short transaction beside the writer's, and every
    // repeat of them (a repeat goes with its first shot, even when received
    // after the cutoff); the per-day sums move with them. A store whose
    // shots are partitioned by month first drops each partition that holds
    // only such shots, with that month's sums. Returns the rows removed: 0
    // once none is left. Throws StoreWriteError, which says the rows that
    // were removed, each drop or batch committed, before the failure.
    virtual std::int64_t DeleteReceivedBefore(std::int64_t cutoff_ms, int batch) = 0;
    // A number that changes with every commit that can change what a read
    // answers (shots, repeats, refusals, another program's edit), never from
    // a read of the tables: so that an unchanged answer can be told without
    // reading. Raised only once the commit is visible to reads. None when
    // the store cannot tell without a read, as when other instances may
    // write the same database.
    virtual std::optional<std::uint64_t> ChangeMark() const { return std::nullopt; }

    // Commits what is queued, answers it, and stops the writer; Insert
    // afterwards answers kUnavailable.
    virtual void Close() = 0;
};

// Where a store says what it does at start (a line without its line feed).
using StoreLog = std::function<void(const std::string&)>;

// The range's conditions: at open, a store computes again every stored
// flight of another model or other conditions, and says so in `log`.
struct FlightSettings {
    FlightConditions conditions;
    StoreLog log;  // none: silent
};

// How a store is used.
struct StoreSettings {
    std::size_t database_pool = 4;  // reading connections to a server; the writer has one more
    FlightSettings flight;
};

// Opens the store a --database text names: "sqlite:PATH", "sqlite::memory:"
// or a "postgresql://" (or "postgres://") URL, passed to libpq as it is.
// Creates or migrates the schema and brings the stored flights to the
// current model and conditions. Throws StoreOpenError, whose text never
// holds a password.
std::unique_ptr<ShotStore> OpenShotStore(const std::string& database,
                                         const StoreSettings& settings = {});

// The --database text as the service may show it: a password in it is
// replaced.
std::string ShownDatabase(const std::string& database);

}  // namespace hlx_service

#endif
