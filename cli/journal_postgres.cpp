// The journal in a PostgreSQL database, shared by several stations. Each running station holds a
// session advisory lock keyed on its id: the server drops it with the session, however the
// station ends, and pg_locks shows to everyone which stations still run. A leased address holds a
// session advisory lock of its own, so that no other station works with it meanwhile.
//
// A session can be lost while its station lives (a server restart, a terminated backend, a network
// cut): its marks go with it. The station looks at its mark before each reservation and each
// mark, and at least once a second while it runs, and wins it back at once or stops writing within
// kSessionGrace (the station's side). A release therefore waits out kReleaseGrace, longer than
// that, and lets go only of a reservation that stayed untouched and unmarked all along.
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "cli/journal.h"

namespace cli {

// Named: the other journal's statements and helpers have the same names.
namespace postgres {

// The first key of our advisory locks, so that they keep clear of other programs' locks in the
// same database: one class for the stations' liveness marks, one for creating the tables.
inline constexpr int32_t kStationLockClass = 0x5156;
inline constexpr int32_t kTablesLockClass = 0x5157;
inline constexpr int32_t kAddressLockClass = 0x5158;

inline constexpr std::chrono::seconds kReleaseGrace{30};
static_assert(kReleaseGrace > 2 * kSessionGrace, "a release waits out a station that lost its session");

// A server that does not answer is given up on after this long, so a lost session is noticed and
// told instead of hanging the station (a connection string's own connect_timeout wins).
inline constexpr const char* kConnectTimeoutSeconds = "10";

// Two stations starting at once on a fresh database would otherwise race in CREATE TABLE IF NOT
// EXISTS, which is not safe to run twice at the same time.
constexpr const char* kLockTables = "SELECT pg_advisory_xact_lock($1::integer, 0)";
constexpr const char* kCreateAddresses = R"sql(
CREATE TABLE IF NOT EXISTS addresses (
    address text COLLATE "C" PRIMARY KEY CHECK (address ~ '^[0-9a-f]{8}$'),
    state text NOT NULL CHECK (state IN ('reserved', 'stored', 'verified')),
    usb_serial text NOT NULL,
    port text NOT NULL,
    station text NOT NULL,
    at text NOT NULL
)
)sql";
constexpr const char* kCreateRuns = R"sql(
CREATE TABLE IF NOT EXISTS runs (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    started text NOT NULL,
    station text NOT NULL,
    port text NOT NULL,
    device text NOT NULL,
    usb_serial text NOT NULL,
    address text NOT NULL,
    result text NOT NULL,
    exit_code integer NOT NULL,
    changed text NOT NULL,
    differed text NOT NULL,
    seconds double precision NOT NULL,
    step text NOT NULL
)
)sql";

constexpr const char* kTakeLiveness = "SELECT pg_try_advisory_lock($1::integer, $2::integer)";
constexpr const char* kIsAlive =
    "SELECT EXISTS (SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND granted AND objsubid = 2 "
    "AND classid = $1::oid AND objid = $2::oid "
    "AND database = (SELECT oid FROM pg_database WHERE datname = current_database()))";
constexpr const char* kHoldsOwnMark =
    "SELECT EXISTS (SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND granted AND objsubid = 2 "
    "AND classid = $1::oid AND objid = $2::oid AND pid = pg_backend_pid())";
constexpr const char* kClaim = "SELECT pg_try_advisory_lock($1::integer, $2::integer)";
constexpr const char* kUnclaim = "SELECT pg_advisory_unlock($1::integer, $2::integer)";
constexpr const char* kTouchReserved =
    "UPDATE addresses SET at = $1 WHERE station = $2 AND state = 'reserved'";
constexpr const char* kHeldInRange =
    "SELECT address FROM addresses WHERE address >= $1 AND address <= $2 ORDER BY address LIMIT $3";
constexpr const char* kInsertReservation =
    "INSERT INTO addresses (address, state, usb_serial, port, station, at) "
    "VALUES ($1, 'reserved', $2, $3, $4, $5) ON CONFLICT (address) DO NOTHING RETURNING address";
constexpr const char* kOneRow =
    "SELECT address, state, usb_serial, port, station, at FROM addresses WHERE address = $1";
// Only while the row is still exactly as it was read.
constexpr const char* kTakeOver =
    "UPDATE addresses SET port = $1, station = $2, at = $3 "
    "WHERE address = $4 AND state = $5 AND usb_serial = $6 AND port = $7 AND station = $8 AND at = $9";
constexpr const char* kPutBack =
    "UPDATE addresses SET port = $1, station = $2, at = $3 WHERE address = $4 AND station = $5";
// Stored only from reserved; verified from any state: a state never goes down.
constexpr const char* kRaise =
    "UPDATE addresses SET state = CASE WHEN $1 = 'stored' AND state <> 'reserved' THEN state ELSE $1 END, "
    "at = $2 WHERE address = $3 AND station = $4";
constexpr const char* kGiveBack =
    "DELETE FROM addresses WHERE address = $1 AND station = $2 AND state = 'reserved'";
constexpr const char* kInsertRun =
    "INSERT INTO runs (started, station, port, device, usb_serial, address, result, exit_code, changed, "
    "differed, seconds, step) VALUES ($1, $2, $3, $4, $5, $6, $7, $8::integer, $9, $10, $11::double "
    "precision, $12) RETURNING id";
constexpr const char* kAllAddresses =
    "SELECT address, state, usb_serial, port, station, at FROM addresses ORDER BY address";
constexpr const char* kReservedAddresses =
    "SELECT address, state, usb_serial, port, station, at FROM addresses WHERE state = 'reserved' "
    "ORDER BY address";
constexpr const char* kAllRuns =
    "SELECT id, started, station, port, device, usb_serial, address, result, exit_code, changed, differed, "
    "seconds, step FROM runs ORDER BY id";
// Only a reservation that stayed as it was while the release waited.
constexpr const char* kRelease =
    "DELETE FROM addresses WHERE address = $1 AND state = 'reserved' AND station = $2 AND at = $3";

// A station's key within kStationLockClass (FNV-1a of its id).
uint32_t StationKey(const std::string& station) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : station) {
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

// libpq's words: PQconninfoParse reads both the URI and the key=value forms. Its own complaint is
// not passed on, since it quotes the string, password and all.
bool HoldsPassword(const std::string& conninfo) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    PQfreemem(error);
    if (!options) {
        throw JournalError(JournalFault::kOpen, "not a connection string that libpq can read");
    }
    bool found = false;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (std::string(option->keyword) == "password" && option->val && *option->val) {
            found = true;
        }
    }
    PQconninfoFree(options);
    return found;
}

// One result; cleared on scope exit.
class Result {
public:
    explicit Result(PGresult* result) : m_result(result) {}
    ~Result() { PQclear(m_result); }
    Result(Result&& other) noexcept : m_result(std::exchange(other.m_result, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    PGresult* Raw() const { return m_result; }

    int Rows() const { return PQntuples(m_result); }
    std::string Text(int row, int column) const { return PQgetvalue(m_result, row, column); }
    int Changed() const { return std::atoi(PQcmdTuples(m_result)); }

private:
    PGresult* m_result;
};

AddressRow ReadAddress(const Result& r, int row) {
    return {r.Text(row, 0), r.Text(row, 1), r.Text(row, 2), r.Text(row, 3), r.Text(row, 4), r.Text(row, 5)};
}

// The second key of an advisory lock, as the server takes it: a signed 32-bit number.
std::string SignedKey(uint32_t key) {
    return std::to_string(static_cast<int32_t>(key));
}

class PostgresJournal : public Journal {
public:
    PostgresJournal(const std::string& conninfo, JournalRole role, const std::string& station)
        : Journal(station), m_role(role) {
        const char* const keywords[] = {"connect_timeout", "dbname", nullptr};
        const char* const values[] = {kConnectTimeoutSeconds, conninfo.c_str(), nullptr};
        m_connection = PQconnectdbParams(keywords, values, 1);
        if (PQstatus(m_connection) != CONNECTION_OK) {
            const std::string why = PQerrorMessage(m_connection);
            PQfinish(m_connection);
            throw JournalError(JournalFault::kOpen, why);
        }
        try {
            // "relation already exists, skipping" on every start is no news to anyone.
            Execute("SET client_min_messages = warning", {});
            // Looking and releasing create nothing, so a read-only account can list.
            if (role == JournalRole::kStation) {
                CreateTables();
                TakeMark();
            }
        } catch (const JournalError&) {
            PQfinish(m_connection);
            throw;
        }
    }
    ~PostgresJournal() override { PQfinish(m_connection); }

    bool KeepAlive() override {
        std::lock_guard lock(m_mutex);
        try {
            CheckSession();
            return true;
        } catch (const JournalError&) {
            return false;
        }
    }

    int64_t RecordRun(const RunRow& run) override {
        std::lock_guard lock(m_mutex);
        CheckSession();
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.17g", run.seconds);
        const Result r =
            Execute(kInsertRun, {run.started, run.station, run.port, run.device, run.usbSerial, run.address,
                                 run.result, std::to_string(run.exitCode), JoinKeys(run.changed),
                                 JoinKeys(run.differed), seconds, run.step});
        return std::atoll(r.Text(0, 0).c_str());
    }

    std::vector<AddressRow> Addresses() override {
        std::lock_guard lock(m_mutex);
        const Result r = Execute(kAllAddresses, {});
        std::vector<AddressRow> rows;
        for (int row = 0; row < r.Rows(); ++row) {
            rows.push_back(ReadAddress(r, row));
        }
        return rows;
    }

    std::vector<RunRow> Runs() override {
        std::lock_guard lock(m_mutex);
        const Result r = Execute(kAllRuns, {});
        std::vector<RunRow> rows;
        for (int i = 0; i < r.Rows(); ++i) {
            rows.push_back({std::atoll(r.Text(i, 0).c_str()), r.Text(i, 1), r.Text(i, 2), r.Text(i, 3),
                            r.Text(i, 4), r.Text(i, 5), r.Text(i, 6), r.Text(i, 7),
                            std::atoi(r.Text(i, 8).c_str()), SplitKeys(r.Text(i, 9)),
                            SplitKeys(r.Text(i, 10)), std::strtod(r.Text(i, 11).c_str(), nullptr),
                            r.Text(i, 12)});
        }
        return rows;
    }

    std::vector<AddressRow> InDoubt() override {
        std::lock_guard lock(m_mutex);
        const Result r = Execute(kReservedAddresses, {});
        std::map<std::string, bool> alive;
        std::vector<AddressRow> rows;
        for (int row = 0; row < r.Rows(); ++row) {
            AddressRow address = ReadAddress(r, row);
            auto known = alive.find(address.station);
            if (known == alive.end()) {
                known = alive.emplace(address.station, IsAlive(address.station)).first;
            }
            if (!known->second) {
                rows.push_back(std::move(address));
            }
        }
        return rows;
    }

    std::vector<ReleaseOutcome> ReleaseInDoubt(const std::vector<std::string>& addresses) override {
        std::vector<ReleaseOutcome> outcomes(addresses.size());
        std::map<size_t, AddressRow> waiting;
        {
            std::lock_guard lock(m_mutex);
            for (size_t i = 0; i < addresses.size(); ++i) {
                const std::optional<AddressRow> row = ReadRow(addresses[i]);
                if (!row) {
                    continue;
                }
                outcomes[i] = {Release::kNotReserved, row->state, row->station};
                if (row->state != kStateReserved) {
                    continue;
                }
                outcomes[i].verdict = Release::kStationAlive;
                if (!IsAlive(row->station)) {
                    waiting.emplace(i, *row);
                }
            }
        }
        if (waiting.empty()) {
            return outcomes;
        }
        // A station whose session was lost shows itself again (its mark, a touched row) within
        // this time, or has stopped writing.
        std::this_thread::sleep_for(kReleaseGrace);
        std::lock_guard lock(m_mutex);
        for (const auto& [i, row] : waiting) {
            if (IsAlive(row.station)) {
                continue;
            }
            const bool deleted = Execute(kRelease, {row.address, row.station, row.at}).Changed() == 1;
            outcomes[i].verdict = deleted ? Release::kReleased : Release::kStationAlive;
        }
        return outcomes;
    }

    std::chrono::seconds ReleaseWait() const override { return kReleaseGrace; }

protected:
    bool Insert(const std::string& address, const Holder& holder) override {
        std::lock_guard lock(m_mutex);
        CheckSession();
        return Execute(kInsertReservation, {address, holder.usbSerial, holder.port, m_station, JournalNow()})
                   .Rows() == 1;
    }

    std::vector<std::string> HeldFrom(uint32_t from, uint32_t last) override {
        std::lock_guard lock(m_mutex);
        CheckSession();
        const Result held =
            Execute(kHeldInRange, {FormatAddress(from), FormatAddress(last), std::to_string(kHeldChunk)});
        std::vector<std::string> addresses;
        for (int row = 0; row < held.Rows(); ++row) {
            addresses.push_back(held.Text(row, 0));
        }
        return addresses;
    }

    std::optional<AddressRow> Row(const std::string& address) override {
        std::lock_guard lock(m_mutex);
        CheckSession();
        return ReadRow(address);
    }

    bool TakeOver(const AddressRow& row, const std::string& port) override {
        std::lock_guard lock(m_mutex);
        CheckSession();
        return Execute(kTakeOver, {port, m_station, JournalNow(), row.address, row.state, row.usbSerial,
                                   row.port, row.station, row.at})
                   .Changed() == 1;
    }

    bool PutBack(const AddressRow& row) override {
        std::lock_guard lock(m_mutex);
        CheckSession();
        return Execute(kPutBack, {row.port, row.station, row.at, row.address, m_station}).Changed() == 1;
    }

    bool Delete(const std::string& address) override {
        std::lock_guard lock(m_mutex);
        CheckSession();
        return Execute(kGiveBack, {address, m_station}).Changed() == 1;
    }

    bool Raise(const std::string& address, const char* state) override {
        std::lock_guard lock(m_mutex);
        CheckSession();
        return Execute(kRaise, {state, JournalNow(), address, m_station}).Changed() == 1;
    }

    bool Claim(const std::string& address) override {
        std::lock_guard lock(m_mutex);
        CheckSession();
        if (Execute(kClaim, AddressKey(address)).Text(0, 0) != "t") {
            return false;
        }
        m_claims.insert(address);
        return true;
    }

    void Unclaim(const std::string& address) override {
        std::lock_guard lock(m_mutex);
        if (m_claims.erase(address) != 0 && PQstatus(m_connection) == CONNECTION_OK) {
            Execute(kUnclaim, AddressKey(address));
        }
    }

    bool Alive(const std::string& station) override {
        std::lock_guard lock(m_mutex);
        CheckSession();
        return IsAlive(station);
    }

private:
    static std::vector<std::string> AddressKey(const std::string& address) {
        return {std::to_string(kAddressLockClass), SignedKey(AddressValue(address))};
    }

    std::optional<AddressRow> ReadRow(const std::string& address) {
        const Result r = Execute(kOneRow, {address});
        if (r.Rows() == 0) {
            return std::nullopt;
        }
        return ReadAddress(r, 0);
    }

    // pg_locks shows the second key as an unsigned oid.
    bool IsAlive(const std::string& station) {
        const Result r =
            Execute(kIsAlive, {std::to_string(kStationLockClass), std::to_string(StationKey(station))});
        return r.Text(0, 0) == "t";
    }

    void TakeMark() {
        const Result taken =
            Execute(kTakeLiveness, {std::to_string(kStationLockClass), SignedKey(StationKey(m_station))});
        if (taken.Text(0, 0) != "t") {
            throw JournalError(JournalFault::kSameId, m_station);
        }
    }

    // Throws kLost unless this session still holds the station's mark, or a new one won it back.
    void CheckSession() {
        if (m_role != JournalRole::kStation) {
            return;
        }
        if (m_claimLost) {
            throw JournalError(JournalFault::kLost,
                               "another station took an address while this one was away");
        }
        if (PQstatus(m_connection) == CONNECTION_OK) {
            try {
                if (Execute(kHoldsOwnMark,
                            {std::to_string(kStationLockClass), std::to_string(StationKey(m_station))})
                        .Text(0, 0) == "t") {
                    return;
                }
            } catch (const JournalError&) {
                // The session is gone; a new one is tried below.
            }
        }
        PQreset(m_connection);
        try {
            if (PQstatus(m_connection) != CONNECTION_OK) {
                throw JournalError(JournalFault::kLost, PQerrorMessage(m_connection));
            }
            Execute("SET client_min_messages = warning", {});
            TakeMark();
            for (const std::string& address : m_claims) {
                if (Execute(kClaim, AddressKey(address)).Text(0, 0) != "t") {
                    // Another station works with it now: this one must never write again.
                    m_claimLost = true;
                }
            }
            // A release that began while the mark was away sees these rows moved, and leaves them.
            Execute(kTouchReserved, {JournalNow(), m_station});
            if (m_claimLost) {
                throw JournalError(JournalFault::kLost,
                                   "another station took an address while this one was away");
            }
        } catch (const JournalError& e) {
            throw JournalError(JournalFault::kLost, e.what());
        }
    }

    void CreateTables() {
        try {
            Execute("BEGIN", {});
            Execute(kLockTables, {std::to_string(kTablesLockClass)});
            Execute(kCreateAddresses, {});
            Execute(kCreateRuns, {});
            Execute("COMMIT", {});
        } catch (const JournalError& e) {
            PQclear(PQexec(m_connection, "ROLLBACK"));
            throw JournalError(JournalFault::kOpen, e.what());
        }
    }

    // Every value travels as a parameter, never in the statement's text.
    Result Execute(const char* sql, const std::vector<std::string>& parameters) {
        std::vector<const char*> values;
        for (const std::string& parameter : parameters) {
            values.push_back(parameter.c_str());
        }
        Result result(PQexecParams(m_connection, sql, static_cast<int>(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0));
        const ExecStatusType status = PQresultStatus(result.Raw());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            throw JournalError(JournalFault::kQuery, PQerrorMessage(m_connection));
        }
        return result;
    }

    std::mutex m_mutex;
    JournalRole m_role;
    PGconn* m_connection = nullptr;
    std::set<std::string> m_claims;  // addresses whose advisory lock this session holds
    bool m_claimLost = false;
};

}  // namespace postgres

std::unique_ptr<Journal> OpenPostgresJournal(const std::string& conninfo, JournalRole role,
                                             const std::string& station) {
    if (postgres::HoldsPassword(conninfo)) {
        // Not even in the message: the string itself would show the password.
        throw JournalError(JournalFault::kPassword, {});
    }
    return std::make_unique<postgres::PostgresJournal>(conninfo, role, station);
}

}  // namespace cli
