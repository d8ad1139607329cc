#pragma once
// A fresh journal per test on either engine: an SQLite file in a folder of its own, or a database
// of its own on one private PostgreSQL server that the test program starts once and stops at exit.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/pg_server.h"

namespace journal_test {

inline constexpr const char* kSqlite = "sqlite";
inline constexpr const char* kPostgres = "postgres";

inline testing_support::PgServer& Server() {
    static testing_support::PgServer server;
    return server;
}

class Fixture : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (Engine() == kPostgres) {
            if (!testing_support::PgServer::Installed()) {
                GTEST_SKIP() << "PostgreSQL 15 server programs not installed (package postgresql)";
            }
            ASSERT_TRUE(Server().Started()) << Server().Error();
            m_location = Server().FreshDatabase();
            ASSERT_FALSE(m_location.empty()) << "CREATE DATABASE failed";
            return;
        }
        char pattern[] = "/tmp/qv-journal-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_directory = pattern;
        m_location = m_directory + "/station.db";
    }
    void TearDown() override {
        if (!m_directory.empty()) {
            std::filesystem::remove_all(m_directory);
        }
    }

    // The engine of a parameterized test; SQLite for the others.
    virtual std::string Engine() const { return GetParam(); }

    std::string m_location;
    std::string m_directory;
};

// Names the engine in the test's name.
inline std::string EngineName(const testing::TestParamInfo<std::string>& info) {
    return info.param;
}

}  // namespace journal_test
