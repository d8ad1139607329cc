#include "cli/journal.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

namespace cli {

namespace {

inline constexpr size_t kAddressDigits = 8;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The last part of a port's path (a by-id name) or the COM name: the same for one adapter's
// interface wherever the folder that shows it is named from.
std::string_view PortName(std::string_view port) {
    const size_t slash = port.find_last_of("/\\");
    return slash == std::string_view::npos ? port : port.substr(slash + 1);
}

// A terminal is known by its USB serial and the adapter's interface it sits on: the ports of one
// multi-port adapter share a serial.
bool SameTerminal(const AddressRow& row, const Holder& holder) {
    return !row.usbSerial.empty() && row.usbSerial == holder.usbSerial &&
           PortName(row.port) == PortName(holder.port);
}

}  // namespace

bool IsPostgresLocation(std::string_view location) {
    // libpq's own rule: a URI by its prefix, a key=value string by its `=`.
    return location.starts_with("postgresql://") || location.starts_with("postgres://") ||
           location.find('=') != std::string_view::npos;
}

std::unique_ptr<Journal> OpenJournal(const std::string& location, JournalRole role,
                                     const std::string& station) {
    if (IsPostgresLocation(location)) {
        return OpenPostgresJournal(location, role, station);
    }
    return OpenSqliteJournal(location, role, station);
}

std::optional<std::string> NormalizeAddress(std::string_view text) {
    if (text.size() != kAddressDigits) {
        return std::nullopt;
    }
    std::string out;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        out += "0123456789abcdef"[digit];
    }
    return out;
}

std::string FormatAddress(uint32_t address) {
    char text[kAddressDigits + 1];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(address));
    return text;
}

uint32_t AddressValue(const std::string& normalized) {
    uint32_t value = 0;
    for (char c : normalized) {
        value = value << 4 | static_cast<uint32_t>(HexDigit(c));
    }
    return value;
}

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

std::optional<std::string> Journal::ReserveInRange(uint32_t first, uint32_t last, const Holder& holder) {
    std::lock_guard lock(m_leaseMutex);
    uint32_t from = first;
    while (true) {
        const std::vector<std::string> held = HeldFrom(from, last);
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
        from = *free + 1;
    }
}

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
    const std::optional<TableReservation> verdict = LeaseHeld(address, holder);
    if (verdict != TableReservation::kAgain) {
        Unclaim(address);
    }
    return verdict;
}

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
    const std::optional<AddressRow> row = Row(address);
    if (!row) {
        return std::nullopt;
    }
    if (!SameTerminal(*row, holder)) {
        return TableReservation::kTaken;
    }
    // A live station's reservation is in flight there, or in doubt until that station settles it.
    const bool elsewhere = row->state == kStateReserved && row->station != m_station && Alive(row->station);
    if (elsewhere || !TakeOver(*row, holder.port)) {
        return TableReservation::kInUse;
    }
    m_leased.insert(address);
    m_reworked.emplace(address, *row);
    return TableReservation::kAgain;
}

bool Journal::MarkStored(const std::string& address) {
    return Raise(address, kStateStored);
}

bool Journal::MarkVerified(const std::string& address) {
    return Raise(address, kStateVerified);
}

bool Journal::GiveBack(const std::string& address) {
    std::lock_guard lock(m_leaseMutex);
    const auto reworked = m_reworked.find(address);
    if (reworked != m_reworked.end()) {
        return PutBack(reworked->second);
    }
    return Delete(address);
}

void Journal::EndLease(const std::string& address) {
    std::lock_guard lock(m_leaseMutex);
    if (m_leased.erase(address) != 0) {
        m_reworked.erase(address);
        Unclaim(address);
    }
}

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

std::string JoinKeys(const std::vector<std::string>& keys) {
    std::string out;
    for (const std::string& key : keys) {
        out += (out.empty() ? "" : ";") + key;
    }
    return out;
}

std::vector<std::string> SplitKeys(const std::string& joined) {
    std::vector<std::string> keys;
    size_t start = 0;
    while (start < joined.size()) {
        size_t end = joined.find(';', start);
        if (end == std::string::npos) {
            end = joined.size();
        }
        keys.push_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return keys;
}

}  // namespace cli
