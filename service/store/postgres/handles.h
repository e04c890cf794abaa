// Owning handles for libpq connections and results, and the few calls every
// part of the PostgreSQL backend makes through them. Values travel as text,
// always as parameters, never spliced into a statement. An error becomes a
// PgError that tells whether the connection is gone.
#ifndef HLX_SERVICE_PG_HANDLES_H
#define HLX_SERVICE_PG_HANDLES_H

#include <libpq-fe.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hlx_service {

class PgError : public std::runtime_error {
  public:
    PgError(const std::string& what, bool connection_lost)
        : std::runtime_error(what), connection_lost_(connection_lost) {}
    // The server is out of reach or ended the session: whatever the
    // connection was doing did not finish.
    bool connection_lost() const { return connection_lost_; }

  private:
    bool connection_lost_;
};

struct PgConnCloser {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct PgResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgConn = std::unique_ptr<PGconn, PgConnCloser>;
using PgResult = std::unique_ptr<PGresult, PgResultClearer>;

// Connects to the server a postgresql:// URL names, with
// synchronous_commit on for the session. Throws PgError, its text free of
// the URL's password.
PgConn ConnectPg(const std::string& url);

// A parameter in text form; none is NULL.
using PgParam = std::optional<std::string>;
PgParam PgNumber(std::int64_t value);
PgParam PgNumber(double value);  // exact: the shortest text that reads back the same
// A text[] parameter holding `texts` exactly: each element quoted, its
// quotes and backslashes escaped.
PgParam PgTextArray(const std::vector<std::string>& texts);

// Text as a PostgreSQL text value can hold it: valid UTF-8 without NUL.
// Anything else (a refused body may be any bytes) becomes U+FFFD, a byte
// each, rather than failing the transaction that holds it.
std::string PgSafeText(std::string text);

// Owns a result; throws PgError unless it is one of a statement that
// succeeded. For the parts that drive libpq's calls themselves.
PgResult CheckedPg(PGconn* connection, PGresult* raw);

// The parameters' texts as libpq takes them (NULL for none); valid while
// `params` lives.
std::vector<const char*> PgParamValues(const std::vector<PgParam>& params);

// Runs one statement. Throws PgError unless it succeeds.
PgResult ExecPg(PGconn* connection, const std::string& sql,
                const std::vector<PgParam>& params = {});
// Runs fixed statements (no parameters, so no value in them), several at once.
void ExecPgScript(PGconn* connection, const char* sql);
void PreparePg(PGconn* connection, const std::string& name, const std::string& sql);
PgResult ExecPreparedPg(PGconn* connection, const std::string& name,
                        const std::vector<PgParam>& params);

// How a cursor sends its rows: the fields in binary or as text, and how many
// rows a round trip.
struct PgCursorOptions {
    bool binary = false;
    int rows_a_fetch = 1000;
};

// Runs a query through a cursor in a read-only transaction, handing each
// row to `row` until it returns false, so that a reader stops early without
// the server sending the rest, and holds no more than a fetch of rows at a
// time. Throws PgError.
void ForEachPgRow(PGconn* connection, const std::string& sql, const std::vector<PgParam>& params,
                  const std::function<bool(const PGresult*, int)>& row,
                  const PgCursorOptions& options = {});

// Field readers, for text fields and binary ones (a BINARY cursor's: bool,
// integers, floats, text); NULL reads as empty / false / nothing.
std::string PgText(const PGresult* result, int row, int column);
std::optional<std::string> PgOptionalText(const PGresult* result, int row, int column);
std::optional<std::int64_t> PgOptionalInt(const PGresult* result, int row, int column);
std::int64_t PgInt(const PGresult* result, int row, int column);
std::optional<double> PgOptionalReal(const PGresult* result, int row, int column);
bool PgBool(const PGresult* result, int row, int column);

}  // namespace hlx_service

#endif
