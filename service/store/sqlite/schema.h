// The SQLite schema, its version (PRAGMA user_version) and the steps that
// bring an older database forward.
#ifndef HLX_SERVICE_SQLITE_SCHEMA_H
#define HLX_SERVICE_SQLITE_SCHEMA_H

#include <sqlite3.h>

#include <string>

#include "shot_store.h"
#include "sqlite/handles.h"

namespace hlx_service {

inline constexpr int kSqliteSchemaVersion = 6;

// Reads an existing, non-empty database file through a read-only connection
// and throws StoreOpenError when it is not an SQLite database, holds a newer
// schema, or holds tables of something else; nothing is written to it.
void CheckSqliteFile(const std::string& path);

// Creates path, empty, readable by its owner and group only (0640, less
// what the umask takes), unless it exists. SQLite gives its -wal and -shm
// files the database file's mode, so the shots are never readable by all.
void CreatePrivateFile(const std::string& path);

// Sets the journal (WAL for a file) and durability, then runs every step from
// the database's version to `version` (the current one but in tests of the
// steps) in one transaction. Throws SqliteError, or StoreOpenError for a
// newer schema. Filling the sums of a store that had shots, and each batch
// of filling them again at version 6, is said in `log`.
void PrepareSqliteSchema(sqlite3* db, bool file, int version = kSqliteSchemaVersion,
                         const StoreLog& log = {});

// The settings every writing connection carries (not kept in the file).
void ApplyWriterSettings(sqlite3* db);

}  // namespace hlx_service

#endif
