// The rows a PostgreSQL writer transaction adds: a shot (after deciding, in
// the same statement, whether it repeats an earlier one), a refusal, and the
// trim that keeps refusals bounded. Statements are prepared once per
// connection.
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

    // Inside an open transaction that holds the shot's lock. Throws PgError.
    InsertResult AddShot(const ShotRecord& shot);
    // The same statement queued in a pipeline; its result, read back in
    // turn, is read by ShotResult.
    void SendShot(PgPipeline& pipeline, const ShotRecord& shot) const;
    static InsertResult ShotResult(const PGresult* row);
    void AddRejection(const Rejection& rejection);
    // The newest `limit` of the 403s and of the other refusals each, so that
    // junk cannot push out the refused tokens and devices.
    void KeepLastRejections(std::size_t limit);

  private:
    std::vector<PgParam> ShotParams(const ShotRecord& shot) const;

    PGconn* connection_;
    std::vector<StoredMember> members_;
    // Per message member, its place in members_, or none (the token).
    std::array<std::optional<std::size_t>, hlx_tools::kShotMemberCount> column_of_{};
};

}  // namespace hlx_service

#endif
