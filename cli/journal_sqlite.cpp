// The journal in an SQLite file, for one station. The station's liveness mark is an exclusive
// lock on the database file itself, so that every name that reaches the file (a symbolic or a hard
// link) meets the same lock; the kernel drops it when the process dies, however it dies, and
// readers can still open the database meanwhile. Its id is written beside the file (DB.lock, by the
// file's real path) for readers to see which reservations are in flight.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

constexpr const char* kIsJournal =
    "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('addresses', 'runs')";
constexpr const char* kHeldInRange =
    "SELECT address FROM addresses WHERE address >= ?1 AND address <= ?2 ORDER BY address LIMIT ?3";
constexpr const char* kInsertReservation =
    "INSERT INTO addresses (address, state, usb_serial, port, station, at) "
    "VALUES (?1, 'reserved', ?2, ?3, ?4, ?5) ON CONFLICT (address) DO NOTHING RETURNING address";
constexpr const char* kOneRow =
    "SELECT address, state, usb_serial, port, station, at FROM addresses WHERE address = ?1";
// Only while the row is still exactly as it was read.
constexpr const char* kTakeOver =
    "UPDATE addresses SET port = ?1, station = ?2, at = ?3 "
    "WHERE address = ?4 AND state = ?5 AND usb_serial = ?6 AND port = ?7 AND station = ?8 AND at = ?9";
constexpr const char* kPutBack =
    "UPDATE addresses SET port = ?1, station = ?2, at = ?3 WHERE address = ?4 AND station = ?5";
// Stored only from reserved; verified from any state: a state never goes down.
constexpr const char* kRaise =
    "UPDATE addresses SET state = CASE WHEN ?1 = 'stored' AND state <> 'reserved' THEN state ELSE ?1 END, "
    "at = ?2 WHERE address = ?3 AND station = ?4";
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

// Where the running station's id is kept: beside the database, named after its real path, so that a
// symbolic link to the database finds it too (a hard link does not: its readers see a held file
// whose station they cannot name).
std::string IdPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    const std::string base = real ? real : path;
    std::free(real);
    return base + ".lock";
}

std::string Why(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

class SqliteJournal : public Journal {
public:
    SqliteJournal(const std::string& path, JournalRole role, const std::string& station)
        : Journal(station), m_path(path) {
        try {
            HoldFile(role);
            // The file's lock is taken before SQLite opens it, and let go after SQLite closed it:
            // closing a descriptor of the file ends every POSIX lock this process holds on it,
            // SQLite's own included.
            OpenDatabase(role);
        } catch (const JournalError&) {
            Close();
            throw;
        }
    }
    ~SqliteJournal() override { Close(); }

    // The file's lock cannot be lost while the process lives.
    bool KeepAlive() override { return true; }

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
    // doubt. A reader that sees the file held without learning by whom names none.
    std::vector<AddressRow> InDoubt() override {
        std::lock_guard lock(m_mutex);
        std::vector<AddressRow> rows;
        if (m_heldByUnknown) {
            return rows;
        }
        Statement s(m_db, kReservedAddresses);
        while (s.Step()) {
            AddressRow row = ReadAddress(s);
            if (m_liveStation.empty() || row.station != m_liveStation) {
                rows.push_back(std::move(row));
            }
        }
        return rows;
    }

    std::vector<ReleaseOutcome> ReleaseInDoubt(const std::vector<std::string>& addresses) override {
        std::lock_guard lock(m_mutex);
        std::vector<ReleaseOutcome> outcomes;
        for (const std::string& address : addresses) {
            outcomes.push_back(ReleaseOne(address));
        }
        return outcomes;
    }

protected:
    bool Insert(const std::string& address, const Holder& holder) override {
        std::lock_guard lock(m_mutex);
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

    std::vector<std::string> HeldFrom(uint32_t from, uint32_t last) override {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> held;
        Statement select(m_db, kHeldInRange);
        select.Bind(1, FormatAddress(from))
            .Bind(2, FormatAddress(last))
            .Bind(3, static_cast<int64_t>(kHeldChunk));
        while (select.Step()) {
            held.push_back(select.Text(0));
        }
        return held;
    }

    std::optional<AddressRow> Row(const std::string& address) override {
        std::lock_guard lock(m_mutex);
        return ReadRow(address);
    }

    bool TakeOver(const AddressRow& row, const std::string& port) override {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, kTakeOver);
        s.Bind(1, port).Bind(2, m_station).Bind(3, JournalNow()).Bind(4, row.address).Bind(5, row.state);
        s.Bind(6, row.usbSerial).Bind(7, row.port).Bind(8, row.station).Bind(9, row.at);
        return s.Run() == 1;
    }

    bool PutBack(const AddressRow& row) override {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, kPutBack);
        s.Bind(1, row.port).Bind(2, row.station).Bind(3, row.at).Bind(4, row.address).Bind(5, m_station);
        return s.Run() == 1;
    }

    bool Delete(const std::string& address) override {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, kGiveBack);
        s.Bind(1, address).Bind(2, m_station);
        return s.Run() == 1;
    }

    bool Raise(const std::string& address, const char* state) override {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, kRaise);
        s.Bind(1, std::string(state)).Bind(2, JournalNow()).Bind(3, address).Bind(4, m_station);
        return s.Run() == 1;
    }

    // One station holds the file: no other can work with any of its addresses.
    bool Claim(const std::string&) override { return true; }
    void Unclaim(const std::string&) override {}
    bool Alive(const std::string& station) override { return station == m_liveStation; }

private:
    ReleaseOutcome ReleaseOne(const std::string& address) {
        const std::optional<AddressRow> row = ReadRow(address);
        if (!row) {
            return {};
        }
        ReleaseOutcome outcome{Release::kNotReserved, row->state, row->station};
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

    std::optional<AddressRow> ReadRow(const std::string& address) {
        Statement s(m_db, kOneRow);
        s.Bind(1, address);
        if (!s.Step()) {
            return std::nullopt;
        }
        return ReadAddress(s);
    }

    void Execute(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string why = error ? error : sqlite3_errmsg(m_db);
            sqlite3_free(error);
            throw JournalError(JournalFault::kQuery, why);
        }
    }

    // The liveness mark: an exclusive lock on the database file, for a station or a release; a
    // reader only looks whether a station holds it, and which.
    void HoldFile(JournalRole role) {
        // A reader or a release must not make a journal out of a mistyped path.
        const int create = role == JournalRole::kStation ? O_CREAT : 0;
        m_fileFd = open(m_path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | create, 0644);
        if (m_fileFd < 0 && role == JournalRole::kReader && errno == EACCES) {
            m_fileFd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        }
        struct stat facts {};
        if (m_fileFd < 0 || fstat(m_fileFd, &facts) != 0) {
            throw JournalError(JournalFault::kOpen, Why(m_path, errno));
        }
        if (!S_ISREG(facts.st_mode)) {
            throw JournalError(JournalFault::kNotJournal, m_path);
        }
        if (role == JournalRole::kReader) {
            if (flock(m_fileFd, LOCK_SH | LOCK_NB) != 0) {
                m_liveStation = RunningStation();
                m_heldByUnknown = m_liveStation.empty();
            } else {
                flock(m_fileFd, LOCK_UN);
            }
            return;
        }
        if (flock(m_fileFd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK) {
                throw JournalError(JournalFault::kHeld, m_path);
            }
            throw JournalError(JournalFault::kOpen, Why(m_path, error));
        }
        if (role == JournalRole::kStation) {
            WriteId();
            m_liveStation = m_station;
        }
    }

    // The id file is opened without following a link and only as a plain file of one name, so a
    // link planted in its place cannot make the station overwrite another file.
    void WriteId() {
        const std::string idPath = IdPath(m_path);
        const int fd =
            open(idPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
        if (fd < 0) {
            throw JournalError(JournalFault::kOpen, Why(idPath, errno));
        }
        struct stat facts {};
        const bool plain = fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_nlink == 1;
        const bool written =
            plain && ftruncate(fd, 0) == 0 &&
            pwrite(fd, m_station.data(), m_station.size(), 0) == static_cast<ssize_t>(m_station.size());
        const int error = plain ? errno : EPERM;
        close(fd);
        if (!written) {
            throw JournalError(JournalFault::kOpen, Why(idPath, error));
        }
    }

    // The id of the station that holds the file now, as it wrote it; empty when it cannot be read.
    std::string RunningStation() const {
        const int fd =
            open(IdPath(m_path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            return {};
        }
        char buffer[256];
        const ssize_t n = pread(fd, buffer, sizeof buffer, 0);
        close(fd);
        return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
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
                Execute(kCreateTables);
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
        if (m_fileFd >= 0) {
            close(m_fileFd);
            m_fileFd = -1;
        }
    }

    std::mutex m_mutex;
    std::string m_path;
    sqlite3* m_db = nullptr;
    int m_fileFd = -1;
    std::string m_liveStation;     // the station running on the file, if any
    bool m_heldByUnknown = false;  // a station holds the file, but its id could not be read
};

}  // namespace sqlite

std::unique_ptr<Journal> OpenSqliteJournal(const std::string& path, JournalRole role,
                                           const std::string& station) {
    return std::make_unique<sqlite::SqliteJournal>(path, role, station);
}

}  // namespace cli
