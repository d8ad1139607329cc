// The journal in an SQLite file, for one station. The station's liveness mark is an exclusive
// lock on a file beside the database (DB.lock) that holds the station's id: the kernel drops the
// lock when the process dies, however it dies, and readers can still open the database meanwhile.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "cli/journal.h"

namespace cli {

// Named: the other journal's statements and helpers have the same names.
namespace sqlite {

inline constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kCreateTables = R"sql(
CREATE TABLE IF NOT EXISTS addresses (
    address TEXT PRIMARY KEY NOT NULL CHECK (length(address) = 8),
    state TEXT NOT NULL CHECK (state IN ('reserved', 'stored', 'verified')),
    usb_serial TEXT NOT NULL,
    port TEXT NOT NULL,
    station TEXT NOT NULL,
    at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS runs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    started TEXT NOT NULL,
    station TEXT NOT NULL,
    port TEXT NOT NULL,
    device TEXT NOT NULL,
    usb_serial TEXT NOT NULL,
    address TEXT NOT NULL,
    result TEXT NOT NULL,
    exit_code INTEGER NOT NULL,
    changed TEXT NOT NULL,
    differed TEXT NOT NULL,
    seconds REAL NOT NULL,
    step TEXT NOT NULL
);
)sql";

constexpr const char* kHeldInRange =
    "SELECT address FROM addresses WHERE address >= ?1 AND address <= ?2 ORDER BY address LIMIT ?3";
constexpr const char* kInsertReservation =
    "INSERT INTO addresses (address, state, usb_serial, port, station, at) "
    "VALUES (?1, 'reserved', ?2, ?3, ?4, ?5) ON CONFLICT (address) DO NOTHING RETURNING address";
constexpr const char* kReserveAgain =
    "UPDATE addresses SET state = 'reserved', port = ?3, station = ?4, at = ?5 "
    "WHERE address = ?1 AND usb_serial = ?2 AND usb_serial <> '' RETURNING address";
constexpr const char* kMark = "UPDATE addresses SET state = ?1, at = ?2 WHERE address = ?3 AND station = ?4";
constexpr const char* kGiveBack =
    "DELETE FROM addresses WHERE address = ?1 AND station = ?2 AND state = 'reserved'";
constexpr const char* kInsertRun =
    "INSERT INTO runs (started, station, port, device, usb_serial, address, result, exit_code, changed, "
    "differed, seconds, step) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";
constexpr const char* kAllAddresses =
    "SELECT address, state, usb_serial, port, station, at FROM addresses ORDER BY address";
constexpr const char* kReservedAddresses =
    "SELECT address, state, usb_serial, port, station, at FROM addresses WHERE state = 'reserved' "
    "ORDER BY address";
constexpr const char* kAllRuns =
    "SELECT id, started, station, port, device, usb_serial, address, result, exit_code, changed, differed, "
    "seconds, step FROM runs ORDER BY id";
constexpr const char* kOneAddress = "SELECT state, station FROM addresses WHERE address = ?1";
constexpr const char* kRelease =
    "DELETE FROM addresses WHERE address = ?1 AND state = 'reserved' AND station = ?2";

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
    double Real(int column) const { return sqlite3_column_double(m_statement, column); }

private:
    void Check(int status) const {
        if (status != SQLITE_OK) {
            throw JournalError(JournalFault::kQuery, sqlite3_errmsg(m_db));
        }
    }

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

AddressRow ReadAddress(const Statement& s) {
    return {s.Text(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4), s.Text(5)};
}

std::string LockPath(const std::string& path) {
    return path + ".lock";
}

class SqliteJournal : public Journal {
public:
    SqliteJournal(const std::string& path, JournalRole role, const std::string& station)
        : m_station(station) {
        // A reader or a release must not make a journal out of a mistyped path.
        if (role != JournalRole::kStation && access(path.c_str(), F_OK) != 0) {
            throw JournalError(JournalFault::kOpen, path + ": " + std::strerror(errno));
        }
        if (role == JournalRole::kReader) {
            m_liveStation = RunningStation(path);
        } else {
            HoldFile(path, role == JournalRole::kStation ? station : std::string());
            m_liveStation = station;
        }
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
        if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
            const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            Close();
            throw JournalError(JournalFault::kOpen, path + ": " + why);
        }
        try {
            sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
            Execute("PRAGMA journal_mode = WAL");
            // Each step is on disk before the next one starts: a crash never loses a reservation.
            Execute("PRAGMA synchronous = FULL");
            Execute(kCreateTables);
        } catch (const JournalError& e) {
            Close();
            throw JournalError(JournalFault::kOpen, path + ": " + e.what());
        }
    }
    ~SqliteJournal() override { Close(); }

    std::optional<std::string> ReserveInRange(uint32_t first, uint32_t last, const Holder& holder) override {
        std::lock_guard lock(m_mutex);
        return ReserveFirstFree(
            first, last,
            [&](uint32_t from) {
                std::vector<std::string> held;
                Statement select(m_db, kHeldInRange);
                select.Bind(1, FormatAddress(from))
                    .Bind(2, FormatAddress(last))
                    .Bind(3, static_cast<int64_t>(kHeldChunk));
                while (select.Step()) {
                    held.push_back(select.Text(0));
                }
                return held;
            },
            [&](const std::string& address) { return Insert(address, holder); });
    }

    TableReservation ReserveAddress(const std::string& address, const Holder& holder) override {
        std::lock_guard lock(m_mutex);
        if (Insert(address, holder)) {
            return TableReservation::kNew;
        }
        Statement again(m_db, kReserveAgain);
        again.Bind(1, address).Bind(2, holder.usbSerial).Bind(3, holder.port).Bind(4, m_station);
        again.Bind(5, JournalNow());
        const bool same = again.Step();
        again.Run();
        return same ? TableReservation::kAgain : TableReservation::kTaken;
    }

    bool MarkStored(const std::string& address) override { return Mark(address, kStateStored); }
    bool MarkVerified(const std::string& address) override { return Mark(address, kStateVerified); }

    bool GiveBack(const std::string& address) override {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, kGiveBack);
        s.Bind(1, address).Bind(2, m_station);
        return s.Run() == 1;
    }

    int64_t RecordRun(const RunRow& run) override {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, kInsertRun);
        s.Bind(1, run.started).Bind(2, run.station).Bind(3, run.port).Bind(4, run.device);
        s.Bind(5, run.usbSerial).Bind(6, run.address).Bind(7, run.result).Bind(8, int64_t{run.exitCode});
        s.Bind(9, JoinKeys(run.changed)).Bind(10, JoinKeys(run.differed)).Bind(11, run.seconds);
        s.Bind(12, run.step).Run();
        return sqlite3_last_insert_rowid(m_db);
    }

    std::vector<AddressRow> Addresses() override {
        std::lock_guard lock(m_mutex);
        std::vector<AddressRow> rows;
        Statement s(m_db, kAllAddresses);
        while (s.Step()) {
            rows.push_back(ReadAddress(s));
        }
        return rows;
    }

    std::vector<RunRow> Runs() override {
        std::lock_guard lock(m_mutex);
        std::vector<RunRow> rows;
        Statement s(m_db, kAllRuns);
        while (s.Step()) {
            rows.push_back({s.Integer(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4), s.Text(5), s.Text(6),
                            s.Text(7), static_cast<int>(s.Integer(8)), SplitKeys(s.Text(9)),
                            SplitKeys(s.Text(10)), s.Real(11), s.Text(12)});
        }
        return rows;
    }

    // The file is held by one station at a time, so every reservation but the running one's is in
    // doubt.
    std::vector<AddressRow> InDoubt() override {
        std::lock_guard lock(m_mutex);
        std::vector<AddressRow> rows;
        Statement s(m_db, kReservedAddresses);
        while (s.Step()) {
            AddressRow row = ReadAddress(s);
            if (m_liveStation.empty() || row.station != m_liveStation) {
                rows.push_back(std::move(row));
            }
        }
        return rows;
    }

    ReleaseOutcome ReleaseInDoubt(const std::string& address) override {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, kOneAddress);
        s.Bind(1, address);
        if (!s.Step()) {
            return {};
        }
        ReleaseOutcome outcome{Release::kNotReserved, s.Text(0), s.Text(1)};
        if (outcome.state != kStateReserved) {
            return outcome;
        }
        if (!m_liveStation.empty() && outcome.station == m_liveStation) {
            outcome.verdict = Release::kStationAlive;
            return outcome;
        }
        Statement release(m_db, kRelease);
        release.Bind(1, address).Bind(2, outcome.station);
        outcome.verdict = release.Run() == 1 ? Release::kReleased : Release::kUnknown;
        return outcome;
    }

private:
    void Execute(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string why = error ? error : sqlite3_errmsg(m_db);
            sqlite3_free(error);
            throw JournalError(JournalFault::kQuery, why);
        }
    }

    bool Insert(const std::string& address, const Holder& holder) {
        Statement s(m_db, kInsertReservation);
        s.Bind(1, address)
            .Bind(2, holder.usbSerial)
            .Bind(3, holder.port)
            .Bind(4, m_station)
            .Bind(5, JournalNow());
        const bool inserted = s.Step();
        s.Run();
        return inserted;
    }

    bool Mark(const std::string& address, const char* state) {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, kMark);
        s.Bind(1, std::string(state)).Bind(2, JournalNow()).Bind(3, address).Bind(4, m_station);
        return s.Run() == 1;
    }

    // Takes the liveness mark, writing `station` into the lock file for readers to see.
    void HoldFile(const std::string& path, const std::string& station) {
        const std::string lockPath = LockPath(path);
        m_lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_lockFd < 0) {
            throw JournalError(JournalFault::kOpen, lockPath + ": " + std::strerror(errno));
        }
        if (flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            Close();
            if (error == EWOULDBLOCK) {
                throw JournalError(JournalFault::kHeld, path);
            }
            throw JournalError(JournalFault::kOpen, lockPath + ": " + std::strerror(error));
        }
        if (ftruncate(m_lockFd, 0) != 0 ||
            pwrite(m_lockFd, station.data(), station.size(), 0) != static_cast<ssize_t>(station.size())) {
            const int error = errno;
            Close();
            throw JournalError(JournalFault::kOpen, lockPath + ": " + std::strerror(error));
        }
    }

    // The id of the station that holds the file now; empty when none does.
    static std::string RunningStation(const std::string& path) {
        const int fd = open(LockPath(path).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return {};
        }
        std::string station;
        if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
            char buffer[256];
            const ssize_t n = pread(fd, buffer, sizeof buffer, 0);
            station.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
        }
        close(fd);
        return station;
    }

    void Close() {
        if (m_db) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
        if (m_lockFd >= 0) {
            close(m_lockFd);
            m_lockFd = -1;
        }
    }

    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
    int m_lockFd = -1;
    std::string m_station;      // whose reservations this journal makes
    std::string m_liveStation;  // the station running on the file, if any
};

}  // namespace sqlite

std::unique_ptr<Journal> OpenSqliteJournal(const std::string& path, JournalRole role,
                                           const std::string& station) {
    return std::make_unique<sqlite::SqliteJournal>(path, role, station);
}

}  // namespace cli
