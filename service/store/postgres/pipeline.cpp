#include "postgres/pipeline.h"

namespace hlx_service {

PgPipeline::PgPipeline(PGconn* connection) : connection_(connection) {
    if (PQenterPipelineMode(connection_) != 1) {
        open_ = false;
        CheckedPg(connection_, nullptr);  // throws with the connection's message
    }
}

PgPipeline::~PgPipeline() {
    if (open_) {
        Abandon();
    }
}

void PgPipeline::Send(const std::string& sql, const std::vector<PgParam>& params) {
    const std::vector<const char*> values = PgParamValues(params);
    if (PQsendQueryParams(connection_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                          values.data(), nullptr, nullptr, 0) != 1) {
        CheckedPg(connection_, nullptr);
    }
}

void PgPipeline::SendPrepared(const std::string& name, const std::vector<PgParam>& params) {
    const std::vector<const char*> values = PgParamValues(params);
    if (PQsendQueryPrepared(connection_, name.c_str(), static_cast<int>(values.size()),
                            values.data(), nullptr, nullptr, 0) != 1) {
        CheckedPg(connection_, nullptr);
    }
}

void PgPipeline::Sync() {
    if (PQpipelineSync(connection_) != 1) {
        CheckedPg(connection_, nullptr);
    }
    synced_ = true;
}

PgResult PgPipeline::Next() {
    PgResult result(PQgetResult(connection_));
    const ExecStatusType status = PQresultStatus(result.get());
    if (!result || (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)) {
        Fail(std::move(result));
    }
    // Each statement's results end with a null.
    if (PgResult extra{PQgetResult(connection_)}) {
        Fail(std::move(extra));
    }
    return result;
}

void PgPipeline::Finish() {
    PgResult end(PQgetResult(connection_));
    if (PQresultStatus(end.get()) != PGRES_PIPELINE_SYNC) {
        Fail(std::move(end));
    }
    open_ = false;
    if (PQexitPipelineMode(connection_) != 1) {
        CheckedPg(connection_, nullptr);
    }
}

void PgPipeline::Fail(PgResult result) {
    const std::string message = result && PQresultStatus(result.get()) != PGRES_PIPELINE_SYNC
                                    ? PQresultErrorMessage(result.get())
                                    : "";
    Abandon();
    // Whether the connection is gone shows only once the rest is read: a
    // server that ends the session sends its error before it hangs up.
    const bool lost = PQstatus(connection_) == CONNECTION_BAD;
    if (!message.empty()) {
        throw PgError(message.substr(0, message.find_last_not_of("\n ") + 1), lost);
    }
    CheckedPg(connection_, nullptr);  // the connection's own message
    throw PgError("a statement of the batch had no result", lost);
}

void PgPipeline::Abandon() {
    open_ = false;
    if (!synced_ && PQpipelineSync(connection_) != 1) {
        return;  // nothing can be read of a connection that cannot send
    }
    synced_ = true;
    // Nothing pending reads as a null twice in a row; a null alone ends one
    // statement's results.
    int nulls = 0;
    while (PQstatus(connection_) != CONNECTION_BAD && nulls < 2) {
        const PgResult result(PQgetResult(connection_));
        if (!result) {
            ++nulls;
            continue;
        }
        nulls = 0;
        if (PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) {
            break;
        }
    }
    PQexitPipelineMode(connection_);
}

}  // namespace hlx_service
