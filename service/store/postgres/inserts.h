// The rows a PostgreSQL writer transaction adds: shots, many a statement
// (each deciding, in that statement, whether it repeats an earlier one), a
// refusal, and the trim that keeps refusals bounded. Statements are
// prepared once per connection.
#ifndef HLX_SERVICE_PG_INSERTS_H
#define HLX_SERVICE_PG_INSERTS_H

#include <libpq-fe.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "postgres/handles.h"
#include "postgres/pipeline.h"
#include "shot_members.h"
#include "shot_store.h"
#include "stored_members.h"

namespace hlx_service {

class PgInserts {
  public:
    // Prepares the statements on the connection. Throws PgError.
    explicit PgInserts(PGconn* connection);

    // The advisory lock keys a transaction takes before adding these shots:
    // one per device serial and one per bay label, sorted, so that writers on
    // any instance take them in the same order and never wait on each other
    // in a circle. The label's lock covers the bay's per-day sums, which the
    // trigger updates row by row: two serials mapped to one label on two
    // instances would otherwise lock those rows in opposite orders.
    static std::vector<std::int64_t> LockKeys(const std::vector<const ShotRecord*>& shots);

    // The shots of a batch as runs of consecutive shots, a statement each,
    // in order. A statement does not see its own rows, so a run ends before
    // a shot whose body fingerprint it already holds: the later of two
    // equal shots then sees the earlier one, which it repeats.
    static std::vector<std::vector<const ShotRecord*>> Runs(
        const std::vector<const ShotRecord*>& shots);

    // Inside an open transaction that holds the shots' locks, adds a run
    // (from Runs) in one statement, which decides each shot's repeat.
    // Results in the run's order. Throws PgError.
    std::vector<InsertResult> AddShots(const std::vector<const ShotRecord*>& run);
    InsertResult AddShot(const ShotRecord& shot);  // a run of one
    // The same statement queued in a pipeline; its result, read back in
    // turn, is read by RunResults.
    void SendShots(PgPipeline& pipeline, const std::vector<const ShotRecord*>& run) const;
    static std::vector<InsertResult> RunResults(const PGresult* rows,
                                                const std::vector<const ShotRecord*>& run);
    void AddRejection(const Rejection& rejection);
    // The newest `limit` of the 403s and of the other refusals each, so that
    // junk cannot push out the refused tokens and devices.
    void KeepLastRejections(std::size_t limit);

  private:
    std::vector<PgParam> ShotParams(const ShotRecord& shot) const;
    // A run's parameters: per column, an array of its shots' values.
    std::vector<PgParam> RunParams(const std::vector<const ShotRecord*>& run) const;

    PGconn* connection_;
    std::vector<StoredMember> members_;
    // Per message member, its place in members_, or none (the token).
    std::array<std::optional<std::size_t>, hlx_tools::kShotMemberCount> column_of_{};
};

}  // namespace hlx_service

#endif
