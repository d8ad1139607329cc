// libpq as the MinGW build links it: the version Debian ships for PostgreSQL 15, built thread-safe,
// and a connection that cannot be made reported as a message, from several threads at once beside
// the C++ runtime's own mutexes (libpq's Windows pthread stand-ins must not replace winpthreads').

#include <libpq-fe.h>

#include <gtest/gtest.h>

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

}  // namespace
