// The private server the PostgreSQL tests run on: its databases are apart,
// its settings keep commits durable, and it stops, starts and goes away.
#include "service/private_postgres.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

struct ConnectionCloser {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

Connection Connect(const std::string& url) {
    return Connection(PQconnectdb(url.c_str()));
}

// The first value of the statement's answer; the error text when it fails.
std::string Ask(PGconn* connection, const std::string& sql) {
    PGresult* result = PQexec(connection, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    std::string answer;
    if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) {
        answer = PQgetvalue(result, 0, 0);
    } else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        answer = "error: " + std::string(PQresultErrorMessage(result));
    }
    PQclear(result);
    return answer;
}

bool Answers(int port) {
    const std::string ping = "host=127.0.0.1 port=" + std::to_string(port) + " user=postgres";
    return PQping(ping.c_str()) == PQPING_OK;
}

}  // namespace

TEST(PrivatePostgresTest, GivesEachDatabaseItsOwnTablesAndKeepsCommitsDurable) {
    PrivatePostgres server;
    const std::string first = server.CreateDatabase();
    const std::string second = server.CreateDatabase();
    ASSERT_NE(first, second);
    EXPECT_EQ(first.rfind(server.Url(""), 0), 0u) << first;

    const Connection a = Connect(first);
    const Connection b = Connect(second);
    ASSERT_EQ(PQstatus(a.get()), CONNECTION_OK) << PQerrorMessage(a.get());
    ASSERT_EQ(PQstatus(b.get()), CONNECTION_OK) << PQerrorMessage(b.get());
    EXPECT_EQ(Ask(a.get(), "CREATE TABLE t (x INTEGER)"), "");
    EXPECT_EQ(Ask(a.get(), "SELECT count(*) FROM pg_tables WHERE tablename = 't'"), "1");
    EXPECT_EQ(Ask(b.get(), "SELECT count(*) FROM pg_tables WHERE tablename = 't'"), "0");

    EXPECT_EQ(Ask(a.get(), "SHOW fsync"), "on");
    EXPECT_EQ(Ask(a.get(), "SHOW synchronous_commit"), "on");
    EXPECT_EQ(Ask(a.get(), "SHOW listen_addresses"), "127.0.0.1");
    EXPECT_EQ(Ask(a.get(), "SELECT current_user"), "postgres");
}

TEST(PrivatePostgresTest, RestartsOnTheSamePortKeepingCommittedData) {
    PrivatePostgres server;
    const std::string url = server.CreateDatabase();
    const int port = server.port();
    Connection before = Connect(url);
    ASSERT_EQ(PQstatus(before.get()), CONNECTION_OK) << PQerrorMessage(before.get());
    ASSERT_EQ(Ask(before.get(), "CREATE TABLE t AS SELECT 42 AS x"), "");

    server.Stop();
    EXPECT_FALSE(server.running());
    EXPECT_FALSE(Answers(port));
    // The connection of before the stop was cut off.
    EXPECT_EQ(Ask(before.get(), "SELECT 1").rfind("error:", 0), 0u);

    server.Start();
    EXPECT_EQ(server.port(), port);
    EXPECT_TRUE(Answers(port));
    const Connection after = Connect(url);
    ASSERT_EQ(PQstatus(after.get()), CONNECTION_OK) << PQerrorMessage(after.get());
    EXPECT_EQ(Ask(after.get(), "SELECT x FROM t"), "42");

    server.Restart();
    EXPECT_EQ(Ask(Connect(url).get(), "SELECT x FROM t"), "42");
}

TEST(PrivatePostgresTest, IsGoneWithItsOwner) {
    int port = 0;
    std::filesystem::path folder;
    {
        const PrivatePostgres server;
        port = server.port();
        folder = server.folder();
        ASSERT_TRUE(Answers(port));
        ASSERT_TRUE(std::filesystem::exists(folder / "data" / "PG_VERSION"));
    }
    EXPECT_FALSE(Answers(port));
    EXPECT_FALSE(std::filesystem::exists(folder));
}
