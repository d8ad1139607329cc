#pragma once
// The station's journal: which terminal addresses are taken, in which state, and one row per
// terminal configured. One interface over two engines: an SQLite file for a single station, a
// PostgreSQL database for stations sharing one range. Every address is stored as eight lower-case
// hexadecimal digits, so text order is number order in both engines.
//
// Thread-safe: terminals on several ports share one journal.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "journal/journal_engine.h"

namespace cli {

inline constexpr const char* kStateReserved = "reserved";
inline constexpr const char* kStateStored = "stored";
inline constexpr const char* kStateVerified = "verified";

// Why the journal could not do what was asked; the command line words each one for people.
enum class JournalFault {
    kOpen,        // the file or the server could not be opened; detail says why
    kPassword,    // the connection string holds a password
    kHeld,        // another station holds the journal (SQLite)
    kSameId,      // a station with this id already runs on the journal (PostgreSQL)
    kQuery,       // a statement failed; detail is the engine's message
    kLost,        // the connection to the journal was lost and could not be won back (PostgreSQL)
    kNotJournal,  // the file or database holds no station journal (a reader or a release)
};

class JournalError : public std::runtime_error {
public:
    JournalError(JournalFault fault, const std::string& detail)
        : std::runtime_error(detail), m_fault(fault) {}
    JournalFault Fault() const { return m_fault; }

private:
    JournalFault m_fault;
};

// What a journal is opened for.
enum class JournalRole {
    kStation,  // a running station: takes the liveness mark for its id, creates the tables
    kReader,   // lists; the journal must exist
    kRelease,  // releases reservations in doubt; SQLite: holds the file as a station would
};

struct AddressRow {
    std::string address;
    std::string state;  // kStateReserved, kStateStored or kStateVerified
    std::string usbSerial;
    std::string port;
    std::string station;
    std::string at;  // ISO time, UTC, of the last change
};

// One terminal's row: the report's values and the station's own; its id is the journal's.
using RunRow = TerminalRow;

// Who asks for an address. A terminal is known by its USB serial with its port's name (a by-id
// name, a COM name): one without a serial is never taken for another, since a port name alone is
// no identity (ttyUSB numbers are handed out anew).
struct Holder {
    std::string usbSerial;
    std::string port;
};

enum class TableReservation {
    kNew,    // the address was free and is now reserved
    kAgain,  // the journal held it for this very USB serial: leased again for the rework, as it was
    kInUse,  // a terminal in flight, on this station or another live one, works with it
    kTaken,  // another terminal holds it
};

enum class Release {
    kReleased,
    kUnknown,       // the journal holds no such address
    kNotReserved,   // stored or verified: a terminal holds it
    kStationAlive,  // its station still runs
};

struct ReleaseOutcome {
    Release verdict = Release::kUnknown;
    std::string state;    // the address's state, when the journal holds it
    std::string station;  // its station
};

// A station that lost the connection to a shared journal wins its mark back within this time, or
// stops writing to its terminals.
inline constexpr std::chrono::seconds kSessionGrace{10};

// An address a terminal of this station works with, from its reservation (or rework) to the end
// of its steps. While leased, no other terminal of any live station is given it.
//
// One class over either engine: the statements and their rows are written here once.
// Every call may come from any thread.
class Journal {
public:
    // `station`: the running station's id; empty for a reader or a release.
    Journal(std::unique_ptr<JournalEngine> engine, std::string station);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // The lowest address of [first, last] that the journal does not hold, reserved for `holder`
    // in a transaction of its own and leased; nullopt when the range is used up. A reservation
    // that another station wins meanwhile is skipped.
    std::optional<std::string> ReserveInRange(uint32_t first, uint32_t last, const Holder& holder);
    // A table's address: reserved when free, leased again when the journal holds it for this very
    // terminal.
    TableReservation ReserveAddress(const std::string& address, const Holder& holder);
    // The address a terminal holds already, leased for its rework when the journal holds it for
    // this very terminal (kAgain); nullopt when the journal does not hold it at all. The row keeps
    // its state: a rework never lowers it.
    std::optional<TableReservation> Rework(const std::string& address, const Holder& holder);
    // The terminal acknowledged the running set that carries a leased address: reserved becomes
    // stored, a higher state stays. False when this station holds no such address.
    bool MarkStored(const std::string& address);
    // The read-back matched: verified, whatever the state was.
    bool MarkVerified(const std::string& address);
    // Only for a download that never left the port: a new reservation is deleted, a rework's row
    // is put back as it was before this terminal touched it. False when nothing was given back.
    bool GiveBack(const std::string& address);
    // The terminal's steps are over: its address is no longer leased.
    void EndLease(const std::string& address);
    // The state a leased address had when its lease began (reserved for a new one); nullopt when it
    // is not leased.
    std::optional<std::string> LeasedState(const std::string& address);

    // Checks the liveness mark, winning it back once the connection to the journal was lost;
    // false while it is lost. A station takes no new terminal while this is false.
    bool KeepAlive();
    // Returns the row's id.
    int64_t RecordRun(const RunRow& run);

    std::vector<AddressRow> Addresses();
    std::vector<RunRow> Runs();
    // Reservations of stations that no longer run, ascending.
    std::vector<AddressRow> InDoubt();
    // Each address's verdict, in order. A reservation is released only when it is reserved by a
    // station that no longer runs, and stayed so, untouched, for ReleaseWait().
    std::vector<ReleaseOutcome> ReleaseInDoubt(const std::vector<std::string>& addresses);
    ReleaseOutcome ReleaseInDoubt(const std::string& address) {
        return ReleaseInDoubt(std::vector{address}).front();
    }
    std::chrono::seconds ReleaseWait() const;

private:
    std::vector<JournalRow> Query(const char* sql, const std::vector<JournalValue>& values);
    int Run(const char* sql, const std::vector<JournalValue>& values);
    bool Alive(const std::string& station);
    std::optional<AddressRow> Row(const std::string& address);
    std::optional<TableReservation> LeaseHeld(const std::string& address, const Holder& holder);
    bool Insert(const std::string& address, const Holder& holder);
    bool Raise(const std::string& address, const char* state);
    bool Claim(const std::string& address);
    void Unclaim(const std::string& address);

    const std::string m_station;
    std::mutex m_engineMutex;  // one statement at a time on the engine's connection
    std::unique_ptr<JournalEngine> m_engine;
    std::mutex m_leaseMutex;  // guards what follows, and makes each lease's look-and-take one step
    std::set<std::string> m_leased;
    std::map<std::string, AddressRow> m_reworked;  // leased for a rework: the row as it was
};

// A `postgresql://` (or `postgres://`) connection string opens PostgreSQL, and so does anything
// libpq would read as a key=value connection string (it holds a `=`): such a string must never
// become an SQLite file of that name. Anything else is an SQLite file. `station` is the running
// station's id (kStation only). Throws JournalError.
std::unique_ptr<Journal> OpenJournal(const std::string& location, JournalRole role,
                                     const std::string& station = {});

bool IsPostgresLocation(std::string_view location);

// Either case in, eight lower-case digits out (as FormatAddress writes them); nullopt for anything
// but eight hex digits.
std::optional<std::string> NormalizeAddress(std::string_view text);
uint32_t AddressValue(const std::string& normalized);

// Now, as the journal writes times: 2026-01-31T12:00:00.000Z.
std::string JournalNow();

// How many held addresses a reservation reads at a time: a range mostly used up is walked in
// chunks, not read whole for every terminal.
inline constexpr size_t kHeldChunk = 256;

// The lowest address of [from, last] missing from `heldAscending` (the journal's addresses in that
// range, ascending); nullopt when there is none.
std::optional<uint32_t> FirstFree(uint32_t from, uint32_t last,
                                  const std::vector<std::string>& heldAscending);

// Each engine's own opener, behind OpenJournal: it connects, takes the liveness mark of its role,
// and (for a station) creates the tables.
std::unique_ptr<JournalEngine> OpenSqliteEngine(const std::string& path, JournalRole role,
                                                const std::string& station);
std::unique_ptr<JournalEngine> OpenPostgresEngine(const std::string& conninfo, JournalRole role,
                                                  const std::string& station);

}  // namespace cli
