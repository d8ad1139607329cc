/*
 * Reads the two ways of handing out addresses and matches a terminal to one. A range is
 * FIRST-LAST. A table is a header line naming its key kind, then one key,address row per line,
 * checked for repeats. TableAddressFor looks up a terminal's names in a parsed table, and
 * UsbSerialOfByIdName pulls a serial out of a by-id name.
 */
#include "cli/station_addresses.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "cli/journal.h"
#include "cli/messages.h"

namespace cli {

namespace {

// Dropping the carriage return lets CRLF files parse: "  abc\r" becomes "abc", and an all-blank
// line becomes empty.
std::string Trimmed(std::string text) {
    const size_t first = text.find_first_not_of(" \t\r");
    const size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// A table row is two plain fields; serial numbers and port names hold no commas.
std::optional<std::pair<std::string, std::string>> TwoFields(const std::string& line) {
    // A line with no comma or with two or more commas is not a row.
    const size_t comma = line.find(',');
    if (comma == std::string::npos || line.find(',', comma + 1) != std::string::npos) {
        return std::nullopt;
    }
    return std::make_pair(Trimmed(line.substr(0, comma)), Trimmed(line.substr(comma + 1)));
}

}  // namespace

std::optional<AddressRange> ParseAddressRange(const std::string& text) {
    // The text is split at its first dash; both ends must normalize, and the first may equal but
    // not exceed the last.
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        return std::nullopt;
    }
    const std::optional<std::string> first = NormalizeAddress(text.substr(0, dash));
    const std::optional<std::string> last = NormalizeAddress(text.substr(dash + 1));
    if (!first || !last || AddressValue(*first) > AddressValue(*last)) {
        return std::nullopt;
    }
    return AddressRange{AddressValue(*first), AddressValue(*last)};
}

std::optional<AddressTable> ParseAddressTable(const std::string& text, std::string& problem) {
    std::istringstream in(text);
    std::string line;
    AddressTable table;
    std::map<std::string, size_t> lineOfAddress;
    std::map<std::string, size_t> lineOfKey;
    // Every line is counted, blanks included, so a problem names the line as an editor shows it.
    size_t number = 0;
    bool header = true;
    while (std::getline(in, line)) {
        ++number;
        if (Trimmed(line).empty()) {
            continue;
        }
        const auto fields = TwoFields(line);
        if (header) {
            if (!fields || (fields->first != "usb_serial" && fields->first != "port") ||
                fields->second != "address") {
                problem = Say(msg::kTableHeader);
                return std::nullopt;
            }
            table.key = fields->first == "port" ? AddressTable::Key::Port : AddressTable::Key::UsbSerial;
            header = false;
            continue;
        }
        const std::optional<std::string> address = fields ? NormalizeAddress(fields->second) : std::nullopt;
        if (!address || fields->first.empty()) {
            problem = Say(msg::kTableBadRow, {std::to_string(number)});
            return std::nullopt;
        }
        // Addresses are compared after normalizing, so two spellings of one address still count as
        // a repeat; each problem names both lines.
        if (auto seen = lineOfAddress.find(*address); seen != lineOfAddress.end()) {
            problem = Say(msg::kTableAddressTwice,
                          {std::to_string(number), *address, std::to_string(seen->second)});
            return std::nullopt;
        }
        if (auto seen = lineOfKey.find(fields->first); seen != lineOfKey.end()) {
            problem = Say(msg::kTableKeyTwice,
                          {std::to_string(number), fields->first, std::to_string(seen->second)});
            return std::nullopt;
        }
        lineOfAddress[*address] = number;
        lineOfKey[fields->first] = number;
        table.addresses[fields->first] = *address;
    }
    // Still true only when the text had no non-blank line.
    if (header) {
        problem = Say(msg::kTableHeader);
        return std::nullopt;
    }
    return table;
}

std::optional<std::string> TableAddressFor(const AddressTable& table, const std::string& usbSerial,
                                           const std::string& byIdName, const std::string& path,
                                           const std::string& device) {
    std::vector<std::string> names;
    if (table.key == AddressTable::Key::UsbSerial) {
        names = {usbSerial};
    } else {
        // A port-keyed table tries the by-id name, then the path, then the real device, and takes
        // the first that is non-empty and listed.
        names = {byIdName, path, device};
    }
    for (const std::string& name : names) {
        if (auto it = table.addresses.find(name); !name.empty() && it != table.addresses.end()) {
            return it->second;
        }
    }
    return std::nullopt;
}

std::string UsbSerialOfByIdName(const std::string& name) {
    // Example: usb-Maker_Model_ABC123-if00-port0 has head usb-Maker_Model_ABC123, which holds two
    // underscores, giving ABC123. Without the usb- prefix or -if, or with fewer than two
    // underscores, the result is empty.
    const size_t interface = name.rfind("-if");
    if (!name.starts_with("usb-") || interface == std::string::npos) {
        return {};
    }
    const std::string head = name.substr(0, interface);
    if (std::count(head.begin(), head.end(), '_') < 2) {
        return {};
    }
    return head.substr(head.rfind('_') + 1);
}

}  // namespace cli
