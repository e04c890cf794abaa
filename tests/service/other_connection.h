// A database file opened as another program opens it beside the service (the
// sqlite3 tool, a backup, a script): a connection of the test's own.
#ifndef HLX_TESTS_SERVICE_OTHER_CONNECTION_H
#define HLX_TESTS_SERVICE_OTHER_CONNECTION_H

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

namespace other_connection {

// Runs sql on the file and returns its first row's first column as text
// ("" for none), or "error: " and SQLite's message.
inline std::string Run(const std::filesystem::path& file, const std::string& sql, bool read_only) {
    sqlite3* opened = nullptr;
    const int code = sqlite3_open_v2(
        file.c_str(), &opened, read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(opened, &sqlite3_close);
    if (code != SQLITE_OK) {
        return std::string("error: ") + sqlite3_errstr(code);
    }
    sqlite3_busy_timeout(db.get(), 10000);  // the service's writer may be committing
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &prepared, nullptr) != SQLITE_OK) {
        return std::string("error: ") + sqlite3_errmsg(db.get());
    }
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(prepared,
                                                                          &sqlite3_finalize);
    std::string first;
    int step = sqlite3_step(stmt.get());
    if (step == SQLITE_ROW && sqlite3_column_text(stmt.get(), 0) != nullptr) {
        first = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
    }
    while (step == SQLITE_ROW) {
        step = sqlite3_step(stmt.get());
    }
    return step == SQLITE_DONE ? first : std::string("error: ") + sqlite3_errmsg(db.get());
}

}  // namespace other_connection

#endif
