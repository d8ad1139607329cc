// The journal in a PostgreSQL database, shared by several stations. Each running station holds a
// session advisory lock keyed on its id: the server drops it with the session, however the
// station ends, and pg_locks shows to everyone which stations still run.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "cli/journal.h"

namespace cli {

// Named: the other journal's statements and helpers have the same names.
namespace postgres {

// The first key of our advisory locks, so that they keep clear of other programs' locks in the
// same database: one class for the stations' liveness marks, one for creating the tables.
inline constexpr int32_t kStationLockClass = 0x5156;
inline constexpr int32_t kTablesLockClass = 0x5157;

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
constexpr const char* kHeldInRange =
    "SELECT address FROM addresses WHERE address >= $1 AND address <= $2 ORDER BY address LIMIT $3";
constexpr const char* kInsertReservation =
    "INSERT INTO addresses (address, state, usb_serial, port, station, at) "
    "VALUES ($1, 'reserved', $2, $3, $4, $5) ON CONFLICT (address) DO NOTHING RETURNING address";
constexpr const char* kReserveAgain =
    "UPDATE addresses SET state = 'reserved', port = $3, station = $4, at = $5 "
    "WHERE address = $1 AND usb_serial = $2 AND usb_serial <> '' RETURNING address";
constexpr const char* kMark = "UPDATE addresses SET state = $1, at = $2 WHERE address = $3 AND station = $4";
constexpr const char* kGiveBack =
    "DELETE FROM addresses WHERE address = $1 AND station = $2 AND state = 'reserved'";
constexpr const char* kInsertRun =
    "INSERT INTO runs (started, station, port, device, usb_serial, address, result, exit_code, changed, "
    "differed, seconds, step) VALUES ($1, $2, $3, $4, $5, $6, $7, $8::integer, $9, $10, $11::double "
    "precision, "
    "$12) RETURNING id";
constexpr const char* kAllAddresses =
    "SELECT address, state, usb_serial, port, station, at FROM addresses ORDER BY address";
constexpr const char* kReservedAddresses =
    "SELECT address, state, usb_serial, port, station, at FROM addresses WHERE state = 'reserved' "
    "ORDER BY address";
constexpr const char* kAllRuns =
    "SELECT id, started, station, port, device, usb_serial, address, result, exit_code, changed, differed, "
    "seconds, step FROM runs ORDER BY id";
constexpr const char* kOneAddress = "SELECT state, station FROM addresses WHERE address = $1";
constexpr const char* kRelease =
    "DELETE FROM addresses WHERE address = $1 AND state = 'reserved' AND station = $2";

// A station's key within kStationLockClass (FNV-1a of its id).
uint32_t StationKey(const std::string& station) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : station) {
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

// libpq's words: PQconninfoParse reads both the URI and the key=value forms.
bool HoldsPassword(const std::string& conninfo) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        const std::string why = error ? error : "out of memory";
        PQfreemem(error);
        throw JournalError(JournalFault::kOpen, why);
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

class PostgresJournal : public Journal {
public:
    PostgresJournal(const std::string& conninfo, JournalRole role, const std::string& station)
        : m_station(station) {
        m_connection = PQconnectdb(conninfo.c_str());
        if (PQstatus(m_connection) != CONNECTION_OK) {
            const std::string why = PQerrorMessage(m_connection);
            PQfinish(m_connection);
            throw JournalError(JournalFault::kOpen, why);
        }
        try {
            // "relation already exists, skipping" on every start is no news to anyone.
            Execute("SET client_min_messages = warning", {});
            CreateTables();
            if (role == JournalRole::kStation) {
                const Result taken =
                    Execute(kTakeLiveness, {std::to_string(kStationLockClass), SignedKey(station)});
                if (taken.Text(0, 0) != "t") {
                    throw JournalError(JournalFault::kSameId, station);
                }
            }
        } catch (const JournalError&) {
            PQfinish(m_connection);
            throw;
        }
    }
    ~PostgresJournal() override { PQfinish(m_connection); }

    std::optional<std::string> ReserveInRange(uint32_t first, uint32_t last, const Holder& holder) override {
        std::lock_guard lock(m_mutex);
        return ReserveFirstFree(
            first, last,
            [&](uint32_t from) {
                const Result held = Execute(
                    kHeldInRange, {FormatAddress(from), FormatAddress(last), std::to_string(kHeldChunk)});
                std::vector<std::string> addresses;
                for (int row = 0; row < held.Rows(); ++row) {
                    addresses.push_back(held.Text(row, 0));
                }
                return addresses;
            },
            [&](const std::string& address) { return Insert(address, holder); });
    }

    TableReservation ReserveAddress(const std::string& address, const Holder& holder) override {
        std::lock_guard lock(m_mutex);
        if (Insert(address, holder)) {
            return TableReservation::kNew;
        }
        const Result again =
            Execute(kReserveAgain, {address, holder.usbSerial, holder.port, m_station, JournalNow()});
        return again.Rows() == 1 ? TableReservation::kAgain : TableReservation::kTaken;
    }

    bool MarkStored(const std::string& address) override { return Mark(address, kStateStored); }
    bool MarkVerified(const std::string& address) override { return Mark(address, kStateVerified); }

    bool GiveBack(const std::string& address) override {
        std::lock_guard lock(m_mutex);
        return Execute(kGiveBack, {address, m_station}).Changed() == 1;
    }

    int64_t RecordRun(const RunRow& run) override {
        std::lock_guard lock(m_mutex);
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

    ReleaseOutcome ReleaseInDoubt(const std::string& address) override {
        std::lock_guard lock(m_mutex);
        const Result r = Execute(kOneAddress, {address});
        if (r.Rows() == 0) {
            return {};
        }
        ReleaseOutcome outcome{Release::kNotReserved, r.Text(0, 0), r.Text(0, 1)};
        if (outcome.state != kStateReserved) {
            return outcome;
        }
        // A station's id is unique to one run of it: once its mark is gone it never comes back.
        if (IsAlive(outcome.station)) {
            outcome.verdict = Release::kStationAlive;
            return outcome;
        }
        const bool deleted = Execute(kRelease, {address, outcome.station}).Changed() == 1;
        outcome.verdict = deleted ? Release::kReleased : Release::kUnknown;
        return outcome;
    }

private:
    static std::string SignedKey(const std::string& station) {
        return std::to_string(static_cast<int32_t>(StationKey(station)));
    }

    // pg_locks shows the second key as an unsigned oid.
    bool IsAlive(const std::string& station) {
        const Result r =
            Execute(kIsAlive, {std::to_string(kStationLockClass), std::to_string(StationKey(station))});
        return r.Text(0, 0) == "t";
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

    bool Insert(const std::string& address, const Holder& holder) {
        return Execute(kInsertReservation, {address, holder.usbSerial, holder.port, m_station, JournalNow()})
                   .Rows() == 1;
    }

    bool Mark(const std::string& address, const char* state) {
        std::lock_guard lock(m_mutex);
        return Execute(kMark, {state, JournalNow(), address, m_station}).Changed() == 1;
    }

    std::mutex m_mutex;
    PGconn* m_connection = nullptr;
    std::string m_station;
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
