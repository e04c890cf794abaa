#include "sqlite/store.h"

#include <random>
#include <utility>

#include "removal_count.h"
#include "sqlite/bay_reads.h"
#include "sqlite/flight_recompute.h"
#include "sqlite/pruner.h"
#include "sqlite/queries.h"
#include "sqlite/read_pool.h"
#include "sqlite/schema.h"

namespace hlx_service {

namespace {

class SqliteShotStore final : public ShotStore {
  public:
    SqliteShotStore(const SqliteLocation& location, SqliteDb db, const SqliteWriterOptions& options)
        : reads_(location, options.busy_timeout_ms),
          pruner_(location, options.busy_timeout_ms),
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
    // Only this process writes the file: its writer's commits and the old
    // shots it took out are every change a read can see. Both only grow.
    std::optional<std::uint64_t> ChangeMark() const override {
        return writer_.Changes() + removed_.Rows();
    }
    void Close() override { writer_.Close(); }

  private:
    SqliteReadPool reads_;
    SqlitePruner pruner_;
    RemovalCount removed_;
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
    if (target == ":memory:") {
        location = {MemoryName(), true};
    } else {
        CheckSqliteFile(target);
        CreatePrivateFile(target);
    }
    try {
        SqliteDb db = OpenSqlite(location, false, options.busy_timeout_ms);
        PrepareSqliteSchema(db.get(), !location.memory, kSqliteSchemaVersion, flight.log);
        RecomputeSqliteFlights(db.get(), flight);
        return std::make_unique<SqliteShotStore>(location, std::move(db), options);
    } catch (const SqliteError& error) {
        throw StoreOpenError("cannot open the shot store " + target + ": " + error.what());
    }
}

}  // namespace hlx_service
