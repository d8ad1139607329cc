/*
 * Keeps the station's address table and its runs table through one JournalEngine, chosen by
 * IsPostgresLocation, using only parameterised statements whose column order AddressOf and Runs
 * rely on. To reserve an address, a method reads held addresses in chunks, picks the lowest gap
 * with FirstFree, claims that address's number through the engine, and inserts a row only if none
 * exists. A rework instead takes over an existing row, but only while that row is unchanged. Each
 * address won is recorded in m_leased (and, for a rework, its prior row in m_reworked) until
 * EndLease. GiveBack, MarkStored and MarkVerified act only on rows whose station is this one.
 * m_leaseMutex makes each look-and-take a single step, and m_engineMutex allows one statement at a
 * time; the lease mutex is always taken first.
 */
#include "journal/journal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <thread>
#include <utility>

#include "params/form_text.h"
#include "params/run_params.h"

namespace cli {

namespace {

// Eight hex digits cover all 32 bits of an address.
inline constexpr size_t kAddressDigits = 8;

// The last part of a port's path (a by-id name) or the COM name: the same for one adapter's
// interface wherever the folder that shows it is named from.
std::string_view PortName(std::string_view port) {
    // Both separators are looked for, so a by-id path yields its last part while a COM name
    // without a separator comes back whole.
    const size_t slash = port.find_last_of("/\\");
    return slash == std::string_view::npos ? port : port.substr(slash + 1);
}

// A terminal is known by its USB serial and the adapter's interface it sits on: the ports of one
// multi-port adapter share a serial.
bool SameTerminal(const AddressRow& row, const Holder& holder) {
    // An empty serial never matches, so a terminal with no serial is never taken for another, even
    // on the same port name.
    return !row.usbSerial.empty() && row.usbSerial == holder.usbSerial &&
           PortName(row.port) == PortName(holder.port);
}

// The statements, the same in both engines: values as parameters ?1, ?2, ..., never in the text.
// Every address is eight lower-case hexadecimal digits, so text order is number order.
constexpr const char* kHeldInRange =
    "SELECT address FROM addresses WHERE address >= ?1 AND address <= ?2 ORDER BY address LIMIT ?3";
// RETURNING yields a row only when this insert created it, so Insert reads an empty result as
// "someone holds it already".
constexpr const char* kInsertReservation =
    "INSERT INTO addresses (address, state, usb_serial, port, station, at) "
    "VALUES (?1, 'reserved', ?2, ?3, ?4, ?5) ON CONFLICT (address) DO NOTHING RETURNING address";
// These six columns, in this order, are what AddressOf reads by index.
constexpr const char* kOneRow =
    "SELECT address, state, usb_serial, port, station, at FROM addresses WHERE address = ?1";
// Only while the row is still exactly as it was read.
constexpr const char* kTakeOver =
    "UPDATE addresses SET port = ?1, station = ?2, at = ?3 "
    "WHERE address = ?4 AND state = ?5 AND usb_serial = ?6 AND port = ?7 AND station = ?8 AND at = ?9";
// Restores port, station and time from the saved row, but only while this station still holds it;
// the state column is left as it is.
constexpr const char* kPutBack =
    "UPDATE addresses SET port = ?1, station = ?2, at = ?3 WHERE address = ?4 AND station = ?5";
// Stored only from reserved; verified from any state: a state never goes down.
constexpr const char* kRaise =
    "UPDATE addresses SET state = CASE WHEN ?1 = 'stored' AND state <> 'reserved' THEN state ELSE ?1 END, "
    "at = ?2 WHERE address = ?3 AND station = ?4";
// Only this station's rows still in the reserved state are deleted, so a stored or verified row is
// never removed here.
constexpr const char* kGiveBack =
    "DELETE FROM addresses WHERE address = ?1 AND station = ?2 AND state = 'reserved'";
// Addresses are fixed-width lower-case hex, so this ORDER BY gives ascending number order.
constexpr const char* kAllAddresses =
    "SELECT address, state, usb_serial, port, station, at FROM addresses ORDER BY address";
constexpr const char* kReservedAddresses =
    "SELECT address, state, usb_serial, port, station, at FROM addresses WHERE state = 'reserved' "
    "ORDER BY address";
// Only a reservation that stayed as it was while the release looked.
constexpr const char* kRelease =
    "DELETE FROM addresses WHERE address = ?1 AND state = 'reserved' AND station = ?2 AND at = ?3";

// The runs table's columns but the id, which the journal gives, and their parameters.
const std::string& InsertRun() {
    // Built once. Column 0 (the id) is skipped and the parameters are numbered from 1, matching
    // RecordRun's values. For example, columns id, a, b give "INSERT INTO runs (a, b) VALUES (?1,
    // ?2) RETURNING id".
    static const std::string sql = [] {
        std::string names;
        std::string values;
        for (size_t i = 1; i < std::size(kRunsColumns); ++i) {
            names += (i > 1 ? ", " : "") + std::string(FactsOf(kRunsColumns[i]).name);
            values += (i > 1 ? ", ?" : "?") + std::to_string(i);
        }
        return "INSERT INTO runs (" + names + ") VALUES (" + values + ") RETURNING id";
    }();
    return sql;
}

// Includes the id, in kRunsColumns order, so that Runs can map result position i to
// kRunsColumns[i].
const std::string& AllRuns() {
    static const std::string sql = [] {
        std::string names;
        for (const Column column : kRunsColumns) {
            names += (names.empty() ? "" : ", ") + std::string(FactsOf(column).name);
        }
        return "SELECT " + names + " FROM runs ORDER BY id";
    }();
    return sql;
}

AddressRow AddressOf(const JournalRow& row) {
    return {row[0], row[1], row[2], row[3], row[4], row[5]};
}

}  // namespace

// A plain path such as journal.db has no '=' and goes to SQLite; "host=db dbname=j" goes to
// PostgreSQL.
bool IsPostgresLocation(std::string_view location) {
    // libpq's own rule: a URI by its prefix, a key=value string by its `=`.
    return location.starts_with("postgresql://") || location.starts_with("postgres://") ||
           location.find('=') != std::string_view::npos;
}

// Only a station gets its id; a reader or a release opens with an empty id, passed alike to the
// engine and the Journal.
std::unique_ptr<Journal> OpenJournal(const std::string& location, JournalRole role,
                                     const std::string& station) {
    const std::string id = role == JournalRole::kStation ? station : std::string();
    if (IsPostgresLocation(location)) {
        return std::make_unique<Journal>(OpenPostgresEngine(location, role, id), id);
    }
    return std::make_unique<Journal>(OpenSqliteEngine(location, role, id), id);
}

// Length is checked first, then each character through HexDigitValue, where any value above 0xF is
// refused. For example, "00AbCdEf" becomes "00abcdef", while "0x123456" fails at 'x'.
std::optional<std::string> NormalizeAddress(std::string_view text) {
    if (text.size() != kAddressDigits) {
        return std::nullopt;
    }
    std::string out;
    for (char c : text) {
        const uint8_t digit = HexDigitValue(c);
        if (digit > 0xF) {
            return std::nullopt;
        }
        out += "0123456789abcdef"[digit];
    }
    return out;
}

// Shifts in four bits per digit, so eight digits fill the value exactly: "0000012a" gives 298.
uint32_t AddressValue(const std::string& normalized) {
    uint32_t value = 0;
    for (char c : normalized) {
        value = value << 4 | HexDigitValue(c);
    }
    return value;
}

// Walks the held list while it matches the candidate, raising the candidate past each one, and
// stops at the first held value above it. For example, from 10 with held {10, 11, 13}, the
// candidate goes 10→11→12, then 13 stops the walk and 12 is returned. Held values below the
// candidate are passed over.
std::optional<uint32_t> FirstFree(uint32_t from, uint32_t last,
                                  const std::vector<std::string>& heldAscending) {
    // Wider than an address, so that a range ending at ffffffff cannot wrap around.
    uint64_t candidate = from;
    for (const std::string& held : heldAscending) {
        const uint64_t value = AddressValue(held);
        if (value > candidate) {
            break;
        }
        if (value == candidate) {
            ++candidate;
        }
    }
    if (candidate > last) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(candidate);
}

Journal::Journal(std::unique_ptr<JournalEngine> engine, std::string station)
    : m_station(std::move(station)), m_engine(std::move(engine)) {}

Journal::~Journal() = default;

// Each pass reads at most kHeldChunk held addresses starting at `from`. A full chunk with its gap
// past the last held value says nothing about the addresses beyond it, so the search resumes
// there. When Claim or Insert fails, the search goes on just past the address tried. For example,
// with held 0..255 and a chunk of 256, FirstFree gives 256, and the next pass reads from 256.
std::optional<std::string> Journal::ReserveInRange(uint32_t first, uint32_t last, const Holder& holder) {
    std::lock_guard lock(m_leaseMutex);
    uint32_t from = first;
    while (true) {
        std::vector<std::string> held;
        for (const JournalRow& row : Query(kHeldInRange, {FormatAddress(from), FormatAddress(last),
                                                          static_cast<int64_t>(kHeldChunk)})) {
            held.push_back(row[0]);
        }
        const std::optional<uint32_t> free = FirstFree(from, last, held);
        if (!free) {
            return std::nullopt;
        }
        if (held.size() == kHeldChunk && *free > AddressValue(held.back())) {
            from = *free;  // no gap within this chunk: the next one may hold *free too
            continue;
        }
        const std::string address = FormatAddress(*free);
        if (Claim(address)) {
            if (Insert(address, holder)) {
                m_leased.insert(address);
                return address;
            }
            Unclaim(address);
        }
        // Another station won this one between the look and the insert.
        if (*free == last) {
            return std::nullopt;
        }
        // The address tried is below last here, so adding one cannot wrap.
        from = *free + 1;
    }
}

// The lease set is checked before Claim. When the insert finds the row already there, LeaseHeld
// decides; a row that vanished in between counts as kTaken. Every verdict but kAgain drops the
// claim, since only kAgain keeps a lease.
TableReservation Journal::ReserveAddress(const std::string& address, const Holder& holder) {
    std::lock_guard lock(m_leaseMutex);
    if (m_leased.contains(address) || !Claim(address)) {
        return TableReservation::kInUse;
    }
    if (Insert(address, holder)) {
        m_leased.insert(address);
        return TableReservation::kNew;
    }
    const TableReservation verdict = LeaseHeld(address, holder).value_or(TableReservation::kTaken);
    if (verdict != TableReservation::kAgain) {
        Unclaim(address);
    }
    return verdict;
}

std::optional<TableReservation> Journal::Rework(const std::string& address, const Holder& holder) {
    std::lock_guard lock(m_leaseMutex);
    // Looked at before the claim, so that an address the journal does not hold, or holds for
    // another terminal, is never claimed: other stations may be giving it out meanwhile.
    const std::optional<AddressRow> row = Row(address);
    if (!row) {
        return std::nullopt;
    }
    if (!SameTerminal(*row, holder)) {
        return TableReservation::kTaken;
    }
    if (m_leased.contains(address) || !Claim(address)) {
        return TableReservation::kInUse;
    }
    // LeaseHeld reads the row again after the claim, since it may have changed between the first
    // look and the claim.
    const std::optional<TableReservation> verdict = LeaseHeld(address, holder);
    if (verdict != TableReservation::kAgain) {
        Unclaim(address);
    }
    return verdict;
}

// A rework reports the state its row had when taken over, which may be stored or verified; a fresh
// reservation reports reserved.
std::optional<std::string> Journal::LeasedState(const std::string& address) {
    std::lock_guard lock(m_leaseMutex);
    if (!m_leased.contains(address)) {
        return std::nullopt;
    }
    const auto reworked = m_reworked.find(address);
    return reworked == m_reworked.end() ? std::string(kStateReserved) : reworked->second.state;
}

// With the address claimed.
std::optional<TableReservation> Journal::LeaseHeld(const std::string& address, const Holder& holder) {
    // Runs only with the address claimed.
    const std::optional<AddressRow> row = Row(address);
    if (!row) {
        return std::nullopt;
    }
    if (!SameTerminal(*row, holder)) {
        return TableReservation::kTaken;
    }
    // A live station's reservation is in flight there, or in doubt until that station settles it.
    if (row->state == kStateReserved && row->station != m_station && Alive(row->station)) {
        return TableReservation::kInUse;
    }
    // Matches all six columns as read, so a row another station changed after Row() updates
    // nothing and yields kInUse. The state is left alone, so a rework never lowers it.
    const int taken = Run(kTakeOver, {holder.port, m_station, JournalNow(), row->address, row->state,
                                      row->usbSerial, row->port, row->station, row->at});
    if (taken != 1) {
        return TableReservation::kInUse;
    }
    m_leased.insert(address);
    // Keeps the row as it was before the takeover, for GiveBack and LeasedState.
    m_reworked.emplace(address, *row);
    return TableReservation::kAgain;
}

// Goes through kRaise, which matches this station's id, so it returns false for a row another
// station holds.
bool Journal::MarkStored(const std::string& address) {
    return Raise(address, kStateStored);
}

bool Journal::MarkVerified(const std::string& address) {
    return Raise(address, kStateVerified);
}

// Does not end the lease; the address stays in m_leased until EndLease.
bool Journal::GiveBack(const std::string& address) {
    std::lock_guard lock(m_leaseMutex);
    const auto reworked = m_reworked.find(address);
    if (reworked != m_reworked.end()) {
        const AddressRow& row = reworked->second;
        return Run(kPutBack, {row.port, row.station, row.at, row.address, m_station}) == 1;
    }
    return Run(kGiveBack, {address, m_station}) == 1;
}

// Only an address still leased is released, so a second call does nothing and never unclaims
// twice.
void Journal::EndLease(const std::string& address) {
    std::lock_guard lock(m_leaseMutex);
    if (m_leased.erase(address) != 0) {
        m_reworked.erase(address);
        Unclaim(address);
    }
}

bool Journal::KeepAlive() {
    std::lock_guard lock(m_engineMutex);
    return m_engine->KeepAlive();
}

// The values start at column 1, in the order of InsertRun's ?1, ?2 and so on. 0 is returned when
// no id row comes back, and the text id is parsed with atoll.
int64_t Journal::RecordRun(const RunRow& run) {
    std::vector<JournalValue> values;
    for (size_t i = 1; i < std::size(kRunsColumns); ++i) {
        values.push_back(ValueOf(run, kRunsColumns[i]));
    }
    const std::vector<JournalRow> id = Query(InsertRun().c_str(), values);
    return id.empty() ? 0 : std::atoll(id[0][0].c_str());
}

std::vector<AddressRow> Journal::Addresses() {
    std::vector<AddressRow> rows;
    for (const JournalRow& row : Query(kAllAddresses, {})) {
        rows.push_back(AddressOf(row));
    }
    return rows;
}

// A result row shorter than kRunsColumns leaves the remaining fields of the RunRow as
// default-built.
std::vector<RunRow> Journal::Runs() {
    std::vector<RunRow> rows;
    for (const JournalRow& r : Query(AllRuns().c_str(), {})) {
        RunRow& row = rows.emplace_back();
        for (size_t i = 0; i < std::size(kRunsColumns) && i < r.size(); ++i) {
            SetValue(row, kRunsColumns[i], r[i]);
        }
    }
    return rows;
}

// Liveness is cached per station, so each station is asked once per call. Rows keep the
// statement's ascending order.
std::vector<AddressRow> Journal::InDoubt() {
    std::map<std::string, bool> alive;
    std::vector<AddressRow> rows;
    for (const JournalRow& r : Query(kReservedAddresses, {})) {
        AddressRow row = AddressOf(r);
        auto known = alive.find(row.station);
        if (known == alive.end()) {
            known = alive.emplace(row.station, Alive(row.station)).first;
        }
        if (!known->second) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// The first pass sorts each address. Missing ones stay kUnknown, stored or verified ones are
// kNotReserved, and reserved ones start as kStationAlive, with those whose station is not alive
// put aside. After one shared wait, a row is deleted only if its station is still not alive and
// its row still carries the same time. Otherwise it stays kStationAlive.
std::vector<ReleaseOutcome> Journal::ReleaseInDoubt(const std::vector<std::string>& addresses) {
    std::vector<ReleaseOutcome> outcomes(addresses.size());
    std::map<size_t, AddressRow> waiting;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const std::optional<AddressRow> row = Row(addresses[i]);
        if (!row) {
            continue;
        }
        outcomes[i] = {Release::kNotReserved, row->state, row->station};
        if (row->state != kStateReserved) {
            continue;
        }
        outcomes[i].verdict = Release::kStationAlive;
        if (!Alive(row->station)) {
            waiting.emplace(i, *row);
        }
    }
    // One sleep covers the whole batch, and none is taken when nothing waits or the wait is zero.
    if (!waiting.empty() && ReleaseWait().count() > 0) {
        std::this_thread::sleep_for(ReleaseWait());
    }
    for (const auto& [i, row] : waiting) {
        // Only a reservation that stayed as it was, its station gone all along.
        if (!Alive(row.station) && Run(kRelease, {row.address, row.station, row.at}) == 1) {
            outcomes[i].verdict = Release::kReleased;
        }
    }
    return outcomes;
}

std::chrono::seconds Journal::ReleaseWait() const {
    return m_engine->ReleaseWait();
}

// Each statement holds the engine mutex only for its own length, so lease methods call this while
// holding m_leaseMutex.
std::vector<JournalRow> Journal::Query(const char* sql, const std::vector<JournalValue>& values) {
    std::lock_guard lock(m_engineMutex);
    return m_engine->Query(sql, values);
}

int Journal::Run(const char* sql, const std::vector<JournalValue>& values) {
    std::lock_guard lock(m_engineMutex);
    return m_engine->Run(sql, values);
}

// The address is the conflict key of the insert, so at most one row is expected.
std::optional<AddressRow> Journal::Row(const std::string& address) {
    const std::vector<JournalRow> rows = Query(kOneRow, {address});
    if (rows.empty()) {
        return std::nullopt;
    }
    return AddressOf(rows[0]);
}

bool Journal::Insert(const std::string& address, const Holder& holder) {
    return !Query(kInsertReservation, {address, holder.usbSerial, holder.port, m_station, JournalNow()})
                .empty();
}

bool Journal::Raise(const std::string& address, const char* state) {
    return Run(kRaise, {std::string(state), JournalNow(), address, m_station}) == 1;
}

// The engine claims the address's number, not its text.
bool Journal::Claim(const std::string& address) {
    std::lock_guard lock(m_engineMutex);
    return m_engine->Claim(AddressValue(address));
}

void Journal::Unclaim(const std::string& address) {
    std::lock_guard lock(m_engineMutex);
    m_engine->Unclaim(AddressValue(address));
}

bool Journal::Alive(const std::string& station) {
    std::lock_guard lock(m_engineMutex);
    return m_engine->Alive(station);
}

// The milliseconds come from the epoch count modulo 1000 and the fields from UTC. The zero-padded,
// fixed-width fields make these times sort in time order as text.
std::string JournalNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

// The id column takes types.id and every other column takes the type of its kind. The first column
// gets no leading comma. IF NOT EXISTS keeps a table that already exists.
std::string CreateRunsTable(const ColumnTypes& types) {
    std::string sql = "CREATE TABLE IF NOT EXISTS runs (";
    for (const Column column : kRunsColumns) {
        const ColumnKind kind = FactsOf(column).kind;
        const char* type = column == Column::Id          ? types.id
                           : kind == ColumnKind::Integer ? types.integer
                           : kind == ColumnKind::Seconds ? types.seconds
                                                         : types.text;
        sql +=
            std::string(column == kRunsColumns[0] ? "\n    " : ",\n    ") + FactsOf(column).name + " " + type;
    }
    return sql + "\n)";
}

}  // namespace cli
