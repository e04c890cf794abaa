// The one process that writes an SQLite file. Two services on one file would
// each wait on the other's commits for SQLite's one write lock (503 past its
// bound) and each count only its own shots and removals; so each holds an
// exclusive lock on a file beside the database, PATH-writer.lock, from its
// open until it closes, and a second is refused at open.
//
// A file of its own rather than a lock on the database: SQLite's locks on the
// database are POSIX record locks, which a process loses when it closes any
// descriptor of that file. Programs that only read the database (the sqlite3
// tool, a backup) take no part.
#ifndef HLX_SERVICE_SQLITE_WRITER_LOCK_H
#define HLX_SERVICE_SQLITE_WRITER_LOCK_H

#include <string>

namespace hlx_service {

class SqliteWriterLock {
  public:
    // Takes the lock of the database at `path` (its symbolic links followed,
    // so that every name of the file finds the same lock). Throws
    // StoreOpenError when another process, or another store of this one,
    // holds it, naming that process when it can.
    explicit SqliteWriterLock(const std::string& path);
    ~SqliteWriterLock() { Release(); }
    SqliteWriterLock(SqliteWriterLock&& other) noexcept;
    SqliteWriterLock& operator=(SqliteWriterLock&&) = delete;
    SqliteWriterLock(const SqliteWriterLock&) = delete;
    SqliteWriterLock& operator=(const SqliteWriterLock&) = delete;

    // Lets another writer in; the lock file stays.
    void Release();

  private:
    int descriptor_ = -1;
};

}  // namespace hlx_service

#endif
