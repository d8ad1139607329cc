#pragma once
// The station's journal: which terminal addresses are taken, in which state, and one row per
// terminal configured. One interface over two engines: an SQLite file for a single station, a
// PostgreSQL database for stations sharing one range. Every address is stored as eight lower-case
// hexadecimal digits, so text order is number order in both engines.
//
// Thread-safe: terminals on several ports share one journal.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

inline constexpr const char* kStateReserved = "reserved";
inline constexpr const char* kStateStored = "stored";
inline constexpr const char* kStateVerified = "verified";

// Why the journal could not do what was asked; the command line words each one for people.
enum class JournalFault {
    kOpen,      // the file or the server could not be opened; detail says why
    kPassword,  // the connection string holds a password
    kHeld,      // another station holds the journal (SQLite)
    kSameId,    // a station with this id already runs on the journal (PostgreSQL)
    kQuery,     // a statement failed; detail is the engine's message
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

// One terminal's row: the report's values and the station's own.
struct RunRow {
    int64_t id = 0;  // given by the journal
    std::string started;
    std::string station;
    std::string port;
    std::string device;
    std::string usbSerial;
    std::string address;
    std::string result;
    int exitCode = 0;
    std::vector<std::string> changed;
    std::vector<std::string> differed;
    double seconds = 0;
    std::string step;
};

// Who asks for an address.
struct Holder {
    std::string usbSerial;
    std::string port;
};

enum class TableReservation {
    kNew,    // the address was free and is now reserved
    kAgain,  // the journal held it for this very USB serial: reserved again for the rework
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

class Journal {
public:
    virtual ~Journal() = default;

    // The lowest address of [first, last] that the journal does not hold, reserved for `holder`
    // in a transaction of its own; nullopt when the range is used up. A reservation that another
    // station wins meanwhile is skipped.
    virtual std::optional<std::string> ReserveInRange(uint32_t first, uint32_t last,
                                                      const Holder& holder) = 0;
    virtual TableReservation ReserveAddress(const std::string& address, const Holder& holder) = 0;
    // False when this station holds no such address.
    virtual bool MarkStored(const std::string& address) = 0;
    virtual bool MarkVerified(const std::string& address) = 0;
    // Deletes this station's reservation; only for a download that never left the port.
    virtual bool GiveBack(const std::string& address) = 0;
    // Returns the row's id.
    virtual int64_t RecordRun(const RunRow& run) = 0;

    virtual std::vector<AddressRow> Addresses() = 0;
    virtual std::vector<RunRow> Runs() = 0;
    // Reservations of stations that no longer run, ascending.
    virtual std::vector<AddressRow> InDoubt() = 0;
    virtual ReleaseOutcome ReleaseInDoubt(const std::string& address) = 0;
};

// A `postgresql://` (or `postgres://`) connection string opens PostgreSQL, anything else is an
// SQLite file. `station` is the running station's id (kStation only). Throws JournalError.
std::unique_ptr<Journal> OpenJournal(const std::string& location, JournalRole role,
                                     const std::string& station = {});

bool IsPostgresLocation(std::string_view location);

// Either case in, eight lower-case digits out; nullopt for anything but eight hex digits.
std::optional<std::string> NormalizeAddress(std::string_view text);
std::string FormatAddress(uint32_t address);
uint32_t AddressValue(const std::string& normalized);

// Now, as the journal writes times: 2026-01-31T12:00:00.000Z.
std::string JournalNow();

// The key lists as one column: "a;b".
std::string JoinKeys(const std::vector<std::string>& keys);
std::vector<std::string> SplitKeys(const std::string& joined);

// How many held addresses a reservation reads at a time: a range mostly used up is walked in
// chunks, not read whole for every terminal.
inline constexpr size_t kHeldChunk = 256;

// The lowest address of [from, last] missing from `heldAscending` (the journal's addresses in that
// range, ascending); nullopt when there is none.
std::optional<uint32_t> FirstFree(uint32_t from, uint32_t last,
                                  const std::vector<std::string>& heldAscending);

// The walk both engines reserve by: the lowest free address of [first, last], looked for a chunk
// of held addresses at a time (`heldFrom(from)`: up to kHeldChunk of them from `from` on,
// ascending) and taken by `insert`, which is false when another station won it first; then the
// walk goes on past it. nullopt when the range is used up.
std::optional<std::string> ReserveFirstFree(
    uint32_t first, uint32_t last, const std::function<std::vector<std::string>(uint32_t from)>& heldFrom,
    const std::function<bool(const std::string& address)>& insert);

// Each engine's own opener, behind OpenJournal.
std::unique_ptr<Journal> OpenSqliteJournal(const std::string& path, JournalRole role,
                                           const std::string& station);
std::unique_ptr<Journal> OpenPostgresJournal(const std::string& conninfo, JournalRole role,
                                             const std::string& station);

}  // namespace cli
