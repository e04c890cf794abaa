#include "postgres/handles.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <type_traits>

#include "postgres/url.h"
#include "printable.h"

namespace hlx_service {

namespace {

std::string Trimmed(const char* message) {
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text.empty() ? "unknown error" : text;
}

struct ParamArray {
    explicit ParamArray(const std::vector<PgParam>& params) : values(PgParamValues(params)) {}
    int size() const { return static_cast<int>(values.size()); }
    std::vector<const char*> values;
};

// PostgreSQL's type OIDs of the binary fields a store reads.
constexpr Oid kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kFloat4Oid = 700,
              kFloat8Oid = 701;

// A binary field's bytes, most significant first, as an unsigned number.
std::uint64_t BigEndian(const char* bytes, int length) {
    std::uint64_t value = 0;
    for (int i = 0; i < length; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

// A number sent in binary: an integer of 2, 4 or 8 bytes, or a float of 4 or 8.
template <class Number>
Number BinaryNumber(const PGresult* result, int row, int column) {
    const char* bytes = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    const Oid type = PQftype(result, column);
    const std::uint64_t bits = BigEndian(bytes, length);
    if ((type == kInt8Oid && length == 8) || (type == kInt4Oid && length == 4) ||
        (type == kInt2Oid && length == 2)) {
        // Sign-extend from the field's width.
        const int shift = 64 - 8 * length;
        return static_cast<Number>(static_cast<std::int64_t>(bits << shift) >> shift);
    }
    if constexpr (std::is_floating_point_v<Number>) {
        if (type == kFloat8Oid && length == 8) {
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        if (type == kFloat4Oid && length == 4) {
            const auto narrow = static_cast<std::uint32_t>(bits);
            float value = 0;
            std::memcpy(&value, &narrow, sizeof value);
            return value;
        }
    }
    throw PgError("the server sent a binary field of type " + std::to_string(type) +
                      " where a number was read",
                  false);
}

template <class Number>
std::optional<Number> ParsedField(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column) != 0) {
        return std::nullopt;
    }
    if (PQfformat(result, column) == 1) {
        return BinaryNumber<Number>(result, row, column);
    }
    const char* text = PQgetvalue(result, row, column);
    const char* end = text + PQgetlength(result, row, column);
    Number value{};
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end) {
        throw PgError("the server sent \"" + std::string(text, end) + "\" for a number", false);
    }
    return value;
}

}  // namespace

PgResult CheckedPg(PGconn* connection, PGresult* raw) {
    PgResult result(raw);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        return result;
    }
    const char* message = result ? PQresultErrorMessage(result.get()) : PQerrorMessage(connection);
    throw PgError(Trimmed(message), PQstatus(connection) == CONNECTION_BAD);
}

std::vector<const char*> PgParamValues(const std::vector<PgParam>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const PgParam& param : params) {
        values.push_back(param ? param->c_str() : nullptr);
    }
    return values;
}

PgConn ConnectPg(const std::string& url) {
    // The URL's own settings win over these defaults: it is read after them.
    const std::array<const char*, 4> keywords = {"connect_timeout", "application_name", "dbname",
                                                 nullptr};
    const std::array<const char*, 4> values = {"10", "shot-service", url.c_str(), nullptr};
    PgConn connection(PQconnectdbParams(keywords.data(), values.data(), 1));
    if (!connection) {
        throw PgError("out of memory for a database connection", true);
    }
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        throw PgError(WithoutPassword(Trimmed(PQerrorMessage(connection.get())), url), true);
    }
    // Every commit is on the server's disk before it is answered, whatever
    // the server's default.
    ExecPg(connection.get(), "SET synchronous_commit = on");
    // Every statement of the store is an index range that reads what it
    // returns, but a cursor over a bay's whole history is priced as if read
    // to the end, past the thresholds where the server compiles it: a few
    // hundred milliseconds a read, for a read of a few.
    ExecPg(connection.get(), "SET jit = off");
    return connection;
}

PgParam PgNumber(std::int64_t value) {
    return std::to_string(value);
}

PgParam PgNumber(double value) {
    std::array<char, 32> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), error == std::errc() ? end : text.data());
}

PgParam PgTextArray(const std::vector<std::string>& texts) {
    std::string array = "{";
    for (const std::string& text : texts) {
        array += array.size() > 1 ? ",\"" : "\"";
        for (const char c : text) {
            if (c == '"' || c == '\\') {
                array += '\\';
            }
            array += c;
        }
        array += '"';
    }
    return array + "}";
}

namespace {

// The length of the valid UTF-8 character at text[at], 0 for none or a NUL.
std::size_t SafeLength(std::string_view text, std::size_t at) {
    return text[at] == '\0' ? 0 : hlx_tools::CharacterLength(text.substr(at));
}

}  // namespace

std::string PgSafeText(std::string text) {
    std::size_t at = 0;
    while (at < text.size() && SafeLength(text, at) > 0) {
        at += SafeLength(text, at);
    }
    if (at == text.size()) {
        return text;  // the usual case: nothing to change
    }
    std::string safe = text.substr(0, at);
    while (at < text.size()) {
        const std::size_t length = SafeLength(text, at);
        safe += length > 0 ? text.substr(at, length) : "\xEF\xBF\xBD";
        at += length > 0 ? length : 1;
    }
    return safe;
}

PgResult ExecPg(PGconn* connection, const std::string& sql, const std::vector<PgParam>& params) {
    const ParamArray array(params);
    return CheckedPg(connection, PQexecParams(connection, sql.c_str(), array.size(), nullptr,
                                              array.values.data(), nullptr, nullptr, 0));
}

void ExecPgScript(PGconn* connection, const char* sql) {
    CheckedPg(connection, PQexec(connection, sql));
}

void PreparePg(PGconn* connection, const std::string& name, const std::string& sql) {
    CheckedPg(connection, PQprepare(connection, name.c_str(), sql.c_str(), 0, nullptr));
}

PgResult ExecPreparedPg(PGconn* connection, const std::string& name,
                        const std::vector<PgParam>& params) {
    const ParamArray array(params);
    return CheckedPg(connection, PQexecPrepared(connection, name.c_str(), array.size(),
                                                array.values.data(), nullptr, nullptr, 0));
}

void ForEachPgRow(PGconn* connection, const std::string& sql, const std::vector<PgParam>& params,
                  const std::function<bool(const PGresult*, int)>& row,
                  const PgCursorOptions& options) {
    ExecPg(connection, "BEGIN READ ONLY");
    ExecPg(connection,
           std::string("DECLARE hlx_rows ") + (options.binary ? "BINARY " : "") +
               "NO SCROLL CURSOR FOR " + sql,
           params);
    const std::string fetch = "FETCH " + std::to_string(options.rows_a_fetch) + " FROM hlx_rows";
    bool more = true;
    while (more) {
        const PgResult batch = ExecPg(connection, fetch);
        const int rows = PQntuples(batch.get());
        for (int i = 0; i < rows && more; ++i) {
            more = row(batch.get(), i);
        }
        more = more && rows == options.rows_a_fetch;
    }
    ExecPg(connection, "COMMIT");  // closes the cursor
}

std::string PgText(const PGresult* result, int row, int column) {
    return std::string(PQgetvalue(result, row, column),
                       static_cast<std::size_t>(PQgetlength(result, row, column)));
}

std::optional<std::string> PgOptionalText(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column) != 0) {
        return std::nullopt;
    }
    return PgText(result, row, column);
}

std::optional<std::int64_t> PgOptionalInt(const PGresult* result, int row, int column) {
    return ParsedField<std::int64_t>(result, row, column);
}

std::int64_t PgInt(const PGresult* result, int row, int column) {
    return PgOptionalInt(result, row, column).value_or(0);
}

std::optional<double> PgOptionalReal(const PGresult* result, int row, int column) {
    return ParsedField<double>(result, row, column);
}

bool PgBool(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column) != 0) {
        return false;
    }
    const char value = PQgetvalue(result, row, column)[0];
    if (PQfformat(result, column) == 1) {
        if (PQftype(result, column) != kBoolOid) {
            throw PgError("the server sent a binary field of type " +
                              std::to_string(PQftype(result, column)) + " where a truth was read",
                          false);
        }
        return value != 0;
    }
    return value == 't';
}

}  // namespace hlx_service
