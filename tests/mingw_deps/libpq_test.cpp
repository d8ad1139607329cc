// libpq as the MinGW build links it: the version Debian ships for PostgreSQL 15, built thread-safe,
// a connection that cannot be made reported as a message, from several threads at once beside
// the C++ runtime's own mutexes (libpq's Windows pthread stand-ins must not replace winpthreads'),
// and, under with_pg_server.sh, a real server over TCP with a SCRAM password.

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Port 1 on the loopback address: nothing listens there, so the connection is refused at once.
constexpr const char* kUnreachable = "host=127.0.0.1 port=1 connect_timeout=2";

struct Attempt {
    ConnStatusType status;
    std::string message;
};

Attempt Connect(const char* conninfo) {
    PGconn* connection = PQconnectdb(conninfo);
    if (connection == nullptr) {
        return {CONNECTION_BAD, "out of memory"};
    }
    Attempt attempt{PQstatus(connection), PQerrorMessage(connection)};
    PQfinish(connection);
    return attempt;
}

TEST(LibpqOnWindows, IsPostgreSql15AndThreadSafe) {
    EXPECT_EQ(PQlibVersion() / 10000, 15) << PQlibVersion();
    EXPECT_EQ(PQisthreadsafe(), 1);
}

TEST(LibpqOnWindows, AnUnreachableServerIsAMessage) {
    const Attempt attempt = Connect(kUnreachable);
    EXPECT_EQ(attempt.status, CONNECTION_BAD);
    EXPECT_NE(attempt.message.find("127.0.0.1"), std::string::npos) << attempt.message;
    EXPECT_NE(attempt.message.find("port 1 failed"), std::string::npos) << attempt.message;
}

TEST(LibpqOnWindows, ThreadsConnectingAtOnceEachGetTheirMessage) {
    constexpr int kThreads = 4;
    std::mutex guard;
    std::vector<Attempt> attempts;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            Attempt attempt = Connect(kUnreachable);
            const std::lock_guard lock(guard);
            attempts.push_back(std::move(attempt));
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(attempts.size(), static_cast<size_t>(kThreads));
    for (const Attempt& attempt : attempts) {
        EXPECT_EQ(attempt.status, CONNECTION_BAD);
        EXPECT_NE(attempt.message.find("port 1 failed"), std::string::npos) << attempt.message;
    }
}

// The server of with_pg_server.sh, or null when the test runs without one.
const char* ServerConnInfo() {
    return std::getenv("QV_PG_CONNINFO");
}

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

TEST(LibpqOnWindows, AServerOverTcpTakesTheScramPasswordAndReturnsUtf8Text) {
    if (ServerConnInfo() == nullptr) {
        GTEST_SKIP() << "no server: tests/mingw_deps/with_pg_server.sh starts one";
    }
    Connection connection(PQconnectdb(ServerConnInfo()), &PQfinish);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    ASSERT_EQ(PQsetClientEncoding(connection.get(), "UTF8"), 0);

    // The server, not libpq, does the arithmetic and the joining: its answer is the oracle.
    const char* values[] = {"工位 1", "41"};
    Result result(
        PQexecParams(connection.get(),
                     "SELECT $1::text || '/' || ($2::int + 1), current_setting('server_version_num')", 2,
                     nullptr, values, nullptr, nullptr, 0),
        &PQclear);
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(connection.get());
    EXPECT_STREQ(PQgetvalue(result.get(), 0, 0), "工位 1/42");
    EXPECT_EQ(std::string(PQgetvalue(result.get(), 0, 1)).substr(0, 2), "15");
}

TEST(LibpqOnWindows, AWrongPasswordIsAMessage) {
    if (ServerConnInfo() == nullptr) {
        GTEST_SKIP() << "no server: tests/mingw_deps/with_pg_server.sh starts one";
    }
    // A later password=... overrides the right one.
    const std::string conninfo = std::string(ServerConnInfo()) + " password=wrong";
    const Attempt attempt = Connect(conninfo.c_str());
    EXPECT_EQ(attempt.status, CONNECTION_BAD);
    EXPECT_NE(attempt.message.find("password authentication failed"), std::string::npos) << attempt.message;
}

}  // namespace
