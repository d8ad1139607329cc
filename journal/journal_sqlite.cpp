// The journal in an SQLite file, for one station: the station's liveness mark is its hold on the
// file (journal_file_hold.h).
#include <sqlite3.h>

#include <optional>
#include <variant>

#include "journal/journal.h"
#include "journal/journal_file_hold.h"

namespace cli {

// Named: the other journal's statements and helpers have the same names.
namespace sqlite {

inline constexpr int kBusyTimeoutMs = 5000;

constexpr ColumnTypes kRunsTypes{"INTEGER PRIMARY KEY AUTOINCREMENT", "TEXT NOT NULL", "INTEGER NOT NULL",
                                 "REAL NOT NULL"};

constexpr const char* kCreateAddresses = R"sql(
CREATE TABLE IF NOT EXISTS addresses (
    address TEXT PRIMARY KEY NOT NULL CHECK (length(address) = 8),
    state TEXT NOT NULL CHECK (state IN ('reserved', 'stored', 'verified')),
    usb_serial TEXT NOT NULL,
    port TEXT NOT NULL,
    station TEXT NOT NULL,
    at TEXT NOT NULL
);
)sql";

constexpr const char* kIsJournal =
    "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('addresses', 'runs')";
// One prepared statement; finalized on scope exit.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
            throw JournalError(JournalFault::kQuery, sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, const std::string& text) {
        Check(sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& Bind(int index, int64_t value) {
        Check(sqlite3_bind_int64(m_statement, index, value));
        return *this;
    }
    Statement& Bind(int index, double value) {
        Check(sqlite3_bind_double(m_statement, index, value));
        return *this;
    }
    Statement& Bind(int index, const JournalValue& value) {
        std::visit([&](const auto& v) { Bind(index, v); }, value);
        return *this;
    }

    // True while a row is there to read.
    bool Step() {
        const int status = sqlite3_step(m_statement);
        if (status == SQLITE_ROW) {
            return true;
        }
        Check(status == SQLITE_DONE ? SQLITE_OK : status);
        return false;
    }
    // Runs a statement that returns no rows; how many rows it changed.
    int Run() {
        while (Step()) {
        }
        return sqlite3_changes(m_db);
    }

    std::string Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_statement, column)))
                    : std::string();
    }
    int64_t Integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    int Columns() const { return sqlite3_column_count(m_statement); }

private:
    void Check(int status) const {
        if (status != SQLITE_OK) {
            throw JournalError(JournalFault::kQuery, sqlite3_errmsg(m_db));
        }
    }

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

class SqliteEngine : public JournalEngine {
public:
    SqliteEngine(const std::string& path, JournalRole role, const std::string& station) : m_path(path) {
        try {
            // The file is held before SQLite opens it, and let go after SQLite closed it: closing
            // a descriptor of the file ends every POSIX lock this process holds on it, SQLite's own
            // included.
            m_hold.emplace(path, role, station);
            OpenDatabase(role);
        } catch (const JournalError&) {
            Close();
            throw;
        }
    }
    ~SqliteEngine() override { Close(); }

    std::vector<JournalRow> Query(const char* sql, const std::vector<JournalValue>& values) override {
        Statement s(m_db, sql);
        for (size_t i = 0; i < values.size(); ++i) {
            s.Bind(static_cast<int>(i + 1), values[i]);
        }
        std::vector<JournalRow> rows;
        while (s.Step()) {
            JournalRow row;
            for (int c = 0; c < s.Columns(); ++c) {
                row.push_back(s.Text(c));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    int Run(const char* sql, const std::vector<JournalValue>& values) override {
        Query(sql, values);
        return sqlite3_changes(m_db);
    }

    // The file is held by one station at a time: every other station is gone. A reader that sees
    // the file held without learning by whom takes every station for alive.
    bool Alive(const std::string& station) override {
        return m_hold->HeldByUnknown() || (!m_hold->Holder().empty() && station == m_hold->Holder());
    }
    // One station holds the file: no other can work with any of its addresses.
    bool Claim(uint32_t) override { return true; }
    void Unclaim(uint32_t) override {}
    // The file's lock cannot be lost while the process lives.
    bool KeepAlive() override { return true; }
    std::chrono::seconds ReleaseWait() const override { return std::chrono::seconds(0); }

private:
    void Execute(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string why = error ? error : sqlite3_errmsg(m_db);
            sqlite3_free(error);
            throw JournalError(JournalFault::kQuery, why);
        }
    }
    void OpenDatabase(JournalRole role) {
        const int flags = (role == JournalRole::kStation ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                                         : SQLITE_OPEN_READWRITE) |
                          SQLITE_OPEN_FULLMUTEX;
        if (sqlite3_open_v2(m_path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
            throw JournalError(JournalFault::kOpen,
                               m_path + ": " + (m_db ? sqlite3_errmsg(m_db) : "out of memory"));
        }
        try {
            sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
            if (role == JournalRole::kStation) {
                Execute("PRAGMA journal_mode = WAL");
                // Each step is on disk before the next one starts: a crash never loses a reservation.
                Execute("PRAGMA synchronous = FULL");
                Execute(kCreateAddresses);
                Execute(CreateRunsTable(kRunsTypes).c_str());
                return;
            }
            // Looking and releasing leave any other file as it was: no tables, no journal mode.
            Statement tables(m_db, kIsJournal);
            if (!tables.Step() || tables.Integer(0) != 2) {
                throw JournalError(JournalFault::kNotJournal, m_path);
            }
        } catch (const JournalError& e) {
            if (e.Fault() == JournalFault::kNotJournal) {
                throw;
            }
            throw JournalError(JournalFault::kOpen, m_path + ": " + e.what());
        }
    }

    void Close() {
        if (m_db) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
        m_hold.reset();
    }

    std::string m_path;
    sqlite3* m_db = nullptr;
    std::optional<JournalFileHold> m_hold;
};

}  // namespace sqlite

std::unique_ptr<JournalEngine> OpenSqliteEngine(const std::string& path, JournalRole role,
                                                const std::string& station) {
    return std::make_unique<sqlite::SqliteEngine>(path, role, station);
}

}  // namespace cli
