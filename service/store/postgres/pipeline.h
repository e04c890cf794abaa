// Statements sent to the server together (libpq's pipeline mode) and their
// results read back in order: a transaction of many statements costs one
// round trip instead of one each, and the server runs them one after
// another as if each had been sent alone.
//
// The connection stays blocking. A writer's batch answers with a few dozen
// bytes a statement, which the socket buffers hold, and libpq reads what
// arrives whenever a send would block, so neither side waits on the other.
#ifndef HLX_SERVICE_PG_PIPELINE_H
#define HLX_SERVICE_PG_PIPELINE_H

#include <libpq-fe.h>

#include <string>
#include <vector>

#include "postgres/handles.h"

namespace hlx_service {

class PgPipeline {
  public:
    // Enters pipeline mode. Throws PgError.
    explicit PgPipeline(PGconn* connection);
    // Leaves pipeline mode, reading whatever of the batch is still unread.
    ~PgPipeline();
    PgPipeline(const PgPipeline&) = delete;
    PgPipeline& operator=(const PgPipeline&) = delete;

    // Queue a statement. Throws PgError.
    void Send(const std::string& sql, const std::vector<PgParam>& params = {});
    void SendPrepared(const std::string& name, const std::vector<PgParam>& params);
    // Ends the batch and sends it. Throws PgError.
    void Sync();
    // The next statement's result, in the order sent. For a statement that
    // failed, throws PgError once the rest of the batch is read and pipeline
    // mode left, so that the connection takes a ROLLBACK (the server skips
    // every statement after a failed one).
    PgResult Next();
    // Reads the end of the batch and leaves pipeline mode. Throws PgError.
    void Finish();

  private:
    // Reads up to the end of the batch, then leaves pipeline mode; stops
    // early on a connection that is gone.
    void Abandon();
    [[noreturn]] void Fail(PgResult result);

    PGconn* connection_;
    bool synced_ = false;
    bool open_ = true;  // still in pipeline mode
};

}  // namespace hlx_service

#endif
