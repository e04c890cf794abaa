#include "service/private_postgres.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>

#include "service/spawn_argv.h"

#ifndef HLX_POSTGRES_BIN
#define HLX_POSTGRES_BIN "/usr/lib/postgresql/15/bin"
#endif

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A port nobody listens on now. Another process may take it before the
// server binds it; the caller starts again on a new one when that happens.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    const bool bound =
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(fd);
    if (!bound) {
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    return ntohs(address.sin_port);
}

// Waits for the child's exit up to the bound; its status, or none.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    for (;;) {
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid || (got < 0 && errno == ECHILD)) {
            return status;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(10ms);
    }
}

struct ConnectionCloser {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};

}  // namespace

PrivatePostgres::PrivatePostgres() : folder_("hlx-postgres") {
    data_ = folder_.path() / "data";
    log_ = folder_.path() / "server.log";
    if (geteuid() == 0) {
        const passwd* user = getpwnam("postgres");
        if (user == nullptr) {
            throw std::runtime_error(
                "running as root, and there is no `postgres` user to run "
                "the server as");
        }
        user_ = std::make_pair(user->pw_uid, user->pw_gid);
        if (chown(folder_.path().c_str(), user->pw_uid, user->pw_gid) != 0) {
            throw std::runtime_error("cannot give " + folder_.path().string() + " to postgres");
        }
    }
    RunTool("initdb", {"-D", data_.string(), "-A", "trust", "-U", "postgres", "-E", "UTF8",
                       "--locale=C", "--no-sync", "--no-instructions"});
    // A port taken between choosing and binding it ends the server at once:
    // choose again a few times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreePort();
        if (TryStart()) {
            return;
        }
    }
    throw std::runtime_error("the private PostgreSQL server did not start:\n" + Log());
}

PrivatePostgres::~PrivatePostgres() {
    // Immediate shutdown: the data goes with the folder, so the shutdown
    // checkpoint, which flushes every database the tests made, is skipped.
    if (pid_ > 0) {
        Kill();
    }
}

std::string PrivatePostgres::Url(const std::string& database) const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PrivatePostgres::CreateDatabase() {
    const std::string name = "hlx_" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
    const std::unique_ptr<PGconn, ConnectionCloser> connection(PQconnectdb(Url().c_str()));
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        throw std::runtime_error("cannot connect to the private server: " +
                                 std::string(PQerrorMessage(connection.get())));
    }
    const std::unique_ptr<PGresult, ResultClearer> result(
        PQexec(connection.get(), ("CREATE DATABASE " + name).c_str()));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        throw std::runtime_error("CREATE DATABASE " + name + ": " +
                                 PQresultErrorMessage(result.get()));
    }
    return Url(name);
}

int PrivatePostgres::ConnectionsTo(const std::string& database) const {
    return Sessions(database, "TRUE");
}

int PrivatePostgres::WaitingForLocks(const std::string& database) const {
    return Sessions(database, "wait_event_type = 'Lock'");
}

int PrivatePostgres::Sessions(const std::string& database, const std::string& condition) const {
    const std::unique_ptr<PGconn, ConnectionCloser> connection(PQconnectdb(Url().c_str()));
    const char* values[] = {database.c_str()};
    const std::string sql =
        "SELECT count(*) FROM pg_stat_activity WHERE datname = $1 AND " + condition;
    const std::unique_ptr<PGresult, ResultClearer> result(
        PQexecParams(connection.get(), sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        throw std::runtime_error("cannot count the connections: " +
                                 std::string(PQerrorMessage(connection.get())));
    }
    return std::stoi(PQgetvalue(result.get(), 0, 0));
}

void PrivatePostgres::Stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGINT);  // fast shutdown: roll back open transactions, cut clients off
    if (WaitForExit(pid_, 30s)) {
        pid_ = -1;
        return;
    }
    Kill();
}

void PrivatePostgres::Start() {
    if (pid_ > 0) {
        return;
    }
    if (!TryStart()) {
        throw std::runtime_error("the private PostgreSQL server did not start again:\n" + Log());
    }
}

void PrivatePostgres::Restart() {
    Stop();
    Start();
}

std::string PrivatePostgres::Log() const {
    std::ifstream in(log_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PrivatePostgres::Kill() {
    // Immediate shutdown first, so that the server's own processes end too.
    kill(pid_, SIGQUIT);
    if (!WaitForExit(pid_, 5s)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

bool PrivatePostgres::TryStart() {
    pid_ =
        Spawn("postgres", {"-D", data_.string(), "-p", std::to_string(port_), "-k",
                           folder_.path().string(), "-c", "listen_addresses=127.0.0.1", "-c",
                           "shared_buffers=16MB", "-c", "fsync=on", "-c", "synchronous_commit=on"});
    // Pinged through its own Unix socket (in the folder given by -k): a
    // server of someone else's that took the TCP port cannot answer it.
    const std::string ping = "host=" + folder_.path().string() + " port=" + std::to_string(port_) +
                             " user=postgres dbname=postgres connect_timeout=5";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (PQping(ping.c_str()) == PQPING_OK) {
            return true;
        }
        if (WaitForExit(pid_, 20ms)) {
            pid_ = -1;
            return false;
        }
    }
    Kill();
    return false;
}

void PrivatePostgres::RunTool(const std::string& tool, const std::vector<std::string>& args) const {
    const pid_t pid = Spawn(tool, args);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(tool + " failed:\n" + Log());
    }
}

pid_t PrivatePostgres::Spawn(const std::string& tool, const std::vector<std::string>& args) const {
    std::vector<std::string> words = {std::string(HLX_POSTGRES_BIN) + "/" + tool};
    words.insert(words.end(), args.begin(), args.end());
    const std::vector<char*> argv = SpawnArgv(words);
    const int log_fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log_fd < 0) {
        throw std::runtime_error("cannot open " + log_.string());
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        if (user_ && (setgroups(0, nullptr) != 0 || setgid(user_->second) != 0 ||
                      setuid(user_->first) != 0)) {
            _exit(126);
        }
        // After setuid, which clears it: the server quits with its parent.
        if (prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || getppid() != parent) {
            _exit(126);
        }
        if (dup2(log_fd, STDOUT_FILENO) < 0 || dup2(log_fd, STDERR_FILENO) < 0 ||
            chdir(folder_.path().c_str()) != 0) {
            _exit(126);
        }
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    close(log_fd);
    if (pid < 0) {
        throw std::runtime_error("fork failed for " + tool);
    }
    return pid;
}
