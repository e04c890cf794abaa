// A PostgreSQL 15 server of the test's own: initdb into a fresh temporary
// folder, listening on 127.0.0.1 at a free port (and on a socket in that
// folder), stopped and removed at the end. The server refuses to run as
// root, so under root it runs as the `postgres` user, the folder owned by it.
//
// The server is a child of the thread that started it and is told to quit
// when that thread ends, so a test killed on a time-out leaves no server
// behind: construct it on a thread that outlives it (the main thread).
#ifndef HLX_TESTS_SERVICE_PRIVATE_POSTGRES_H
#define HLX_TESTS_SERVICE_PRIVATE_POSTGRES_H

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "service/temp_folder.h"

class PrivatePostgres {
  public:
    // initdb and start; throws std::runtime_error with the server's log
    // when either fails.
    PrivatePostgres();
    // Immediate stop (nothing is kept), then a kill if the server lingers;
    // removes the folder.
    ~PrivatePostgres();
    PrivatePostgres(const PrivatePostgres&) = delete;
    PrivatePostgres& operator=(const PrivatePostgres&) = delete;

    // "postgresql://postgres@127.0.0.1:PORT/DATABASE"
    std::string Url(const std::string& database = "postgres") const;

    // A fresh, empty database with a name of its own; returns its Url.
    std::string CreateDatabase();

    // How many connections the server has to `database` now.
    int ConnectionsTo(const std::string& database) const;
    // How many of them wait now for a lock another holds.
    int WaitingForLocks(const std::string& database) const;

    // Fast shutdown: clients are cut off. Waits until the server has ended.
    void Stop();
    // Starts the server again, on the same folder and port; waits until it
    // accepts connections.
    void Start();
    void Restart();

    int port() const { return port_; }
    bool running() const { return pid_ > 0; }
    const std::filesystem::path& folder() const { return folder_.path(); }

    // What the server has logged so far.
    std::string Log() const;

  private:
    // Runs one of the server's programs to its end, as the server's user.
    void RunTool(const std::string& tool, const std::vector<std::string>& args) const;
    // Starts one, tied to this thread: it gets SIGQUIT when the thread ends.
    pid_t Spawn(const std::string& tool, const std::vector<std::string>& args) const;
    bool TryStart();  // false when the server ended before accepting connections
    // The connections to `database` for which the SQL condition holds.
    int Sessions(const std::string& database, const std::string& condition) const;
    void Kill();

    TempFolder folder_;
    std::filesystem::path data_, log_;
    std::optional<std::pair<uid_t, gid_t>> user_;  // whom to run as, under root
    int port_ = 0;
    pid_t pid_ = -1;
    int databases_ = 0;
};

#endif
