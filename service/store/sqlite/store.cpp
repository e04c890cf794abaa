#include "sqlite/store.h"

#include <optional>
#include <random>
#include <utility>

#include "removal_count.h"
#include "sqlite/bay_reads.h"
#include "sqlite/change_watch.h"
#include "sqlite/flight_recompute.h"
#include "sqlite/pruner.h"
#include "sqlite/queries.h"
#include "sqlite/read_pool.h"
#include "sqlite/schema.h"
#include "sqlite/writer_lock.h"

namespace hlx_service {

namespace {

class SqliteShotStore final : public ShotStore {
  public:
    // `lock`: none for a database in memory, which no other process can open.
    SqliteShotStore(const SqliteLocation& location, std::optional<SqliteWriterLock> lock,
                    SqliteDb db, const SqliteWriterOptions& options)
        : lock_(std::move(lock)),
          reads_(location, options.busy_timeout_ms),
          pruner_(location, options.busy_timeout_ms),
          watch_(location),
          writer_(location, std::move(db), options) {}

    ~SqliteShotStore() override { writer_.Close(); }

    void Insert(ShotRecord shot, std::function<void(InsertResult)> done) override {
        writer_.Insert(std::move(shot), std::move(done));
    }
    void AddRejection(Rejection rejection) override { writer_.AddRejection(std::move(rejection)); }

    ShotPage Shots(const ShotQuery& query) override {
        return reads_.With([&](SqliteReadConnection& c) { return QueryShots(c, query); });
    }
    std::vector<BaySummary> Bays(const BayQuery& query) override {
        return reads_.With([&](SqliteReadConnection& c) { return QueryBays(c, query); });
    }
    SessionPage Sessions(const SessionQuery& query) override {
        return reads_.With([&](SqliteReadConnection& c) { return QuerySessions(c, query); });
    }
    std::vector<Rejection> Rejections(int limit) override {
        return reads_.With([&](SqliteReadConnection& c) { return QueryRejections(c, limit); });
    }
    std::optional<Rejection> RejectionById(std::int64_t id) override {
        return reads_.With([&](SqliteReadConnection& c) { return QueryRejection(c, id); });
    }

    bool Healthy() override {
        try {
            return reads_.With([](SqliteReadConnection& c) {
                const StatementUse use(
                    c.Statement("SELECT count(*) FROM (SELECT 1 FROM shots LIMIT 1)"));
                return StepSqlite(use.get());
            });
        } catch (const StoreReadError&) {
            return false;
        }
    }

    std::int64_t DeleteReceivedBefore(std::int64_t cutoff_ms, int batch) override {
        return removed_.Add(pruner_.DeleteBatch(cutoff_ms, batch));
    }

    StoreStats Stats() const override { return removed_.With(writer_.Stats()); }
    // The writer's commits and the old shots taken out, from memory, and the
    // file's data version, which also sees commits of other programs (the
    // sqlite3 tool); the writer lock keeps out a second service. Each only
    // grows, so any change raises the sum.
    std::optional<std::uint64_t> ChangeMark() const override {
        const std::optional<std::uint64_t> version = watch_.Version();
        if (!version) {
            return std::nullopt;
        }
        return writer_.Changes() + removed_.Rows() + *version;
    }
    void Close() override {
        writer_.Close();
        if (lock_) {
            lock_->Release();
        }
    }

  private:
    std::optional<SqliteWriterLock> lock_;  // first: released last
    SqliteReadPool reads_;
    SqlitePruner pruner_;
    RemovalCount removed_;
    SqliteChangeWatch watch_;
    SqliteWriter writer_;
};

// A name no other store in the process uses, for its in-memory database.
std::string MemoryName() {
    std::random_device random;
    const auto high = static_cast<unsigned long long>(random()) << 32U;
    return "hlx-shots-" + std::to_string(high | random());
}

}  // namespace

std::unique_ptr<ShotStore> OpenSqliteShotStore(const std::string& target,
                                               const SqliteWriterOptions& options,
                                               const FlightSettings& flight) {
    SqliteLocation location{target, false};
    std::optional<SqliteWriterLock> lock;
    if (target == ":memory:") {
        location = {MemoryName(), true};
    } else {
        CheckSqliteFile(target);
        CreatePrivateFile(target);
        lock.emplace(target);  // before anything is written
    }
    try {
        SqliteDb db = OpenSqlite(location, false, options.busy_timeout_ms);
        PrepareSqliteSchema(db.get(), !location.memory, kSqliteSchemaVersion, flight.log);
        RecomputeSqliteFlights(db.get(), flight);
        return std::make_unique<SqliteShotStore>(location, std::move(lock), std::move(db), options);
    } catch (const SqliteError& error) {
        throw StoreOpenError("cannot open the shot store " + target + ": " + error.what());
    }
}

}  // namespace hlx_service
