// The journal's SQLite settings on a Windows file: write-ahead logging, whose readers share the
// writer's index through a mapping of the -shm file, and a sync at every commit.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class Database {
public:
    explicit Database(const fs::path& path) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
        m_status = sqlite3_open_v2(path.string().c_str(), &m_db, flags, nullptr);
    }
    ~Database() { sqlite3_close(m_db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool Opened() const { return m_status == SQLITE_OK; }
    std::string Error() const { return m_db ? sqlite3_errmsg(m_db) : "out of memory"; }

    // The first column of the first row, as text; "" when there is none. A failure fails the test.
    std::string Query(const std::string& sql, const std::string& bound = {}) {
        sqlite3_stmt* statement = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << Error();
            return value;
        }
        if (!bound.empty()) {
            sqlite3_bind_text(statement, 1, bound.c_str(), -1, SQLITE_TRANSIENT);
        }
        const int step = sqlite3_step(statement);
        if (step == SQLITE_ROW && sqlite3_column_count(statement) > 0) {
            const auto* text = sqlite3_column_text(statement, 0);
            value = text ? reinterpret_cast<const char*>(text) : "";
        } else if (step != SQLITE_DONE) {
            ADD_FAILURE() << sql << ": " << Error();
        }
        sqlite3_finalize(statement);
        return value;
    }

private:
    sqlite3* m_db = nullptr;
    int m_status = SQLITE_ERROR;
};

class SqliteOnWindows : public testing::Test {
protected:
    void SetUp() override {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        m_folder = fs::temp_directory_path() / ("qv-mingw-deps-" + std::to_string(stamp));
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    fs::path m_folder;
};

TEST_F(SqliteOnWindows, BuiltForAConnectionSharedByThreads) {
    // 1: serialized, what SQLITE_OPEN_FULLMUTEX asks for.
    EXPECT_EQ(sqlite3_threadsafe(), 1);
}

TEST_F(SqliteOnWindows, WalWithFullSyncKeepsARowThatASecondConnectionReads) {
    const fs::path path = m_folder / "journal.sqlite";
    const std::string name = "工位 1 \"quoted\"";
    Database writer(path);
    ASSERT_TRUE(writer.Opened()) << writer.Error();
    EXPECT_EQ(writer.Query("PRAGMA journal_mode = WAL"), "wal");
    writer.Query("PRAGMA synchronous = FULL");
    EXPECT_EQ(writer.Query("PRAGMA synchronous"), "2");
    writer.Query("CREATE TABLE stations (name TEXT NOT NULL)");
    writer.Query("INSERT INTO stations (name) VALUES (?1)", name);

    // The commit went to the log, not yet to the database file.
    EXPECT_TRUE(fs::exists(m_folder / "journal.sqlite-wal"));
    EXPECT_TRUE(fs::exists(m_folder / "journal.sqlite-shm"));
    EXPECT_EQ(writer.Query("SELECT name FROM stations"), name);

    // A reader opened while the writer holds the log finds the row through the shared index.
    Database reader(path);
    ASSERT_TRUE(reader.Opened()) << reader.Error();
    EXPECT_EQ(reader.Query("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(reader.Query("SELECT name FROM stations"), name);
}

}  // namespace
