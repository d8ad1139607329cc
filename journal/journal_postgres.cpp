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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <variant>

#include "journal/journal.h"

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
constexpr ColumnTypes kRunsTypes{"bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY", "text NOT NULL",
                                 "integer NOT NULL", "double precision NOT NULL"};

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

// The second key of an advisory lock, as the server takes it: a signed 32-bit number.
std::string SignedKey(uint32_t key) {
    return std::to_string(static_cast<int32_t>(key));
}

// The journal's statements number their parameters ?1, ?2, ...; libpq wants $1, $2, ... A `?`
// never stands elsewhere in them.
std::string Placeholders(const char* sql) {
    std::string out(sql);
    std::replace(out.begin(), out.end(), '?', '$');
    return out;
}

std::string Text(const JournalValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* integer = std::get_if<int64_t>(&value)) {
        return std::to_string(*integer);
    }
    char real[32];
    std::snprintf(real, sizeof real, "%.17g", std::get<double>(value));
    return real;
}

class PostgresEngine : public JournalEngine {
public:
    PostgresEngine(const std::string& conninfo, JournalRole role, const std::string& station)
        : m_role(role), m_station(station) {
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
    ~PostgresEngine() override { PQfinish(m_connection); }

    std::vector<JournalRow> Query(const char* sql, const std::vector<JournalValue>& values) override {
        CheckSession();
        std::vector<std::string> texts;
        for (const JournalValue& value : values) {
            texts.push_back(Text(value));
        }
        const Result r = Execute(Placeholders(sql).c_str(), texts);
        std::vector<JournalRow> rows;
        for (int row = 0; row < r.Rows(); ++row) {
            JournalRow columns;
            for (int c = 0; c < PQnfields(r.Raw()); ++c) {
                columns.push_back(r.Text(row, c));
            }
            rows.push_back(std::move(columns));
        }
        m_changed = r.Changed();
        return rows;
    }

    int Run(const char* sql, const std::vector<JournalValue>& values) override {
        Query(sql, values);
        return m_changed;
    }

    // pg_locks shows the second key as an unsigned oid.
    bool Alive(const std::string& station) override {
        CheckSession();
        const Result r =
            Execute(kIsAlive, {std::to_string(kStationLockClass), std::to_string(StationKey(station))});
        return r.Text(0, 0) == "t";
    }

    bool Claim(uint32_t address) override {
        CheckSession();
        if (Execute(kClaim, AddressKey(address)).Text(0, 0) != "t") {
            return false;
        }
        m_claims.insert(address);
        return true;
    }

    void Unclaim(uint32_t address) override {
        if (m_claims.erase(address) != 0 && PQstatus(m_connection) == CONNECTION_OK) {
            Execute(kUnclaim, AddressKey(address));
        }
    }

    bool KeepAlive() override {
        try {
            CheckSession();
            return true;
        } catch (const JournalError&) {
            return false;
        }
    }

    std::chrono::seconds ReleaseWait() const override { return kReleaseGrace; }

private:
    static std::vector<std::string> AddressKey(uint32_t address) {
        return {std::to_string(kAddressLockClass), SignedKey(address)};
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
            for (const uint32_t address : m_claims) {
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
            Execute(CreateRunsTable(kRunsTypes).c_str(), {});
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

    JournalRole m_role;
    std::string m_station;  // this station's id; empty for a reader or a release
    PGconn* m_connection = nullptr;
    int m_changed = 0;            // rows the last statement changed
    std::set<uint32_t> m_claims;  // addresses whose advisory lock this session holds
    bool m_claimLost = false;
};

}  // namespace postgres

std::unique_ptr<JournalEngine> OpenPostgresEngine(const std::string& conninfo, JournalRole role,
                                                  const std::string& station) {
    if (postgres::HoldsPassword(conninfo)) {
        // Not even in the message: the string itself would show the password.
        throw JournalError(JournalFault::kPassword, {});
    }
    return std::make_unique<postgres::PostgresEngine>(conninfo, role, station);
}

}  // namespace cli
