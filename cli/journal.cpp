#include "cli/journal.h"

#include <chrono>
#include <cstdio>
#include <ctime>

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

}  // namespace

bool IsPostgresLocation(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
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

std::optional<std::string> ReserveFirstFree(
    uint32_t first, uint32_t last, const std::function<std::vector<std::string>(uint32_t from)>& heldFrom,
    const std::function<bool(const std::string& address)>& insert) {
    uint32_t from = first;
    while (true) {
        const std::vector<std::string> held = heldFrom(from);
        const std::optional<uint32_t> free = FirstFree(from, last, held);
        if (!free) {
            return std::nullopt;
        }
        if (held.size() == kHeldChunk && *free > AddressValue(held.back())) {
            from = *free;  // no gap within this chunk: the next one may hold *free too
            continue;
        }
        const std::string address = FormatAddress(*free);
        if (insert(address)) {
            return address;
        }
        // Another station won this one between the look and the insert.
        if (*free == last) {
            return std::nullopt;
        }
        from = *free + 1;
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
