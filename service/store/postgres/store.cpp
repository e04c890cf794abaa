#include "postgres/store.h"

#include <utility>

#include "postgres/bay_reads.h"
#include "postgres/flight_recompute.h"
#include "postgres/pruner.h"
#include "postgres/queries.h"
#include "postgres/read_pool.h"
#include "postgres/schema.h"
#include "postgres/url.h"
#include "removal_count.h"

namespace hlx_service {

namespace {

class PgShotStore final : public ShotStore {
  public:
    PgShotStore(const std::string& url, PgConn connection, const PgStoreOptions& options)
        : reads_(url, options.read_connections),
          pruner_(url, removed_),
          writer_(url, std::move(connection), options.writer) {}

    ~PgShotStore() override { writer_.Close(); }

    void Insert(ShotRecord shot, std::function<void(InsertResult)> done) override {
        writer_.Insert(std::move(shot), std::move(done));
    }
    void AddRejection(Rejection rejection) override { writer_.AddRejection(std::move(rejection)); }

    ShotPage Shots(const ShotQuery& query) override {
        return reads_.With([&](PGconn* c) { return QueryPgShots(c, query); });
    }
    std::vector<BaySummary> Bays(const BayQuery& query) override {
        return reads_.With([&](PGconn* c) { return QueryPgBays(c, query); });
    }
    SessionPage Sessions(const SessionQuery& query) override {
        return reads_.With([&](PGconn* c) { return QueryPgSessions(c, query); });
    }
    std::vector<Rejection> Rejections(int limit) override {
        return reads_.With([&](PGconn* c) { return QueryPgRejections(c, limit); });
    }
    std::optional<Rejection> RejectionById(std::int64_t id) override {
        return reads_.With([&](PGconn* c) { return QueryPgRejection(c, id); });
    }

    bool Healthy() override {
        try {
            return reads_.With([](PGconn* c) {
                ExecPg(c, "SELECT 1 FROM shots LIMIT 1");
                return true;
            });
        } catch (const StoreReadError&) {
            return false;
        }
    }

    std::int64_t DeleteReceivedBefore(std::int64_t cutoff_ms, int batch) override {
        return pruner_.DeleteBatch(cutoff_ms, batch);  // counted in removed_ as it commits
    }

    StoreStats Stats() const override {
        StoreStats stats = removed_.With(writer_.Stats());
        stats.reads_waiting = reads_.Waiting();
        return stats;
    }
    void Close() override { writer_.Close(); }

  private:
    PgReadPool reads_;
    RemovalCount removed_;
    PgPruner pruner_;  // counts into removed_
    PgWriter writer_;
};

}  // namespace

std::unique_ptr<ShotStore> OpenPgShotStore(const std::string& url, const PgStoreOptions& options,
                                           const FlightSettings& flight) {
    try {
        PgConn connection = ConnectPg(url);
        PreparePgSchema(
            connection.get(), kPgSchemaVersion,
            [&] { RecomputePgFlights(connection.get(), flight); }, flight.log);
        return std::make_unique<PgShotStore>(url, std::move(connection), options);
    } catch (const PgError& error) {
        throw StoreOpenError("cannot open the shot store " + ShownPgUrl(url) + ": " +
                             WithoutPassword(error.what(), url));
    } catch (const StoreOpenError& error) {
        throw StoreOpenError(ShownPgUrl(url) + ": " + error.what());
    }
}

}  // namespace hlx_service
