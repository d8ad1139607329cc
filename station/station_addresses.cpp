#include "station/station_addresses.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "journal/journal.h"
#include "messages/messages.h"
#include "runner/port_names.h"

namespace cli {

namespace {

// COM names are one name in any letter case (com7 is COM7), as Windows takes them.
std::string PortKey(const std::string& port) {
    const unsigned com = ComNumberOf(port);
    return com != 0 ? "COM" + std::to_string(com) : port;
}

// A spreadsheet's "CSV UTF-8" begins with the byte-order mark.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\r";

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    const size_t last = text.find_last_not_of(kBlanks);
    return first == std::string_view::npos ? std::string_view() : text.substr(first, last - first + 1);
}

struct Row {
    size_t line = 0;  // where the row starts
    std::vector<std::string> fields;
    // A quote that does not close, text after one that does, or a quote inside a plain field.
    bool malformed = false;
};

// CSV rows as RFC 4180 and the spreadsheets that save them lay them out: fields separated by commas,
// rows ended by CRLF or LF; a field in double quotes may hold commas, line breaks and quotes (each
// doubled). Blanks around a field are not part of it.
class CsvRows {
public:
    explicit CsvRows(std::string_view text)
        : m_text(text.starts_with(kUtf8Mark) ? text.substr(kUtf8Mark.size()) : text) {}

    // False once the text has no row left.
    bool Next(Row& row) {
        if (m_at >= m_text.size()) {
            return false;
        }
        row = Row{m_line, {}, false};
        for (;;) {
            std::string field;
            row.malformed =
                !(Peek(m_text.find_first_not_of(" \t", m_at)) == '"' ? Quoted(field) : Plain(field));
            row.fields.push_back(std::move(field));
            if (row.malformed || m_at >= m_text.size()) {
                return true;
            }
            // A field ends at a comma or at the row's line break (the CR of a CRLF is a blank).
            if (m_text[m_at++] == ',') {
                continue;
            }
            ++m_line;
            return true;
        }
    }

private:
    char Peek(size_t at) const { return at < m_text.size() ? m_text[at] : '\0'; }

    bool Plain(std::string& field) {
        const size_t end = std::min(m_text.find_first_of(",\n", m_at), m_text.size());
        const std::string_view text = m_text.substr(m_at, end - m_at);
        m_at = end;
        field = Trimmed(text);
        return field.find('"') == std::string::npos;
    }

    bool Quoted(std::string& field) {
        m_at = m_text.find('"', m_at) + 1;
        for (;;) {
            const size_t quote = m_text.find('"', m_at);
            if (quote == std::string_view::npos) {
                m_at = m_text.size();
                return false;
            }
            const std::string_view part = m_text.substr(m_at, quote - m_at);
            m_line += static_cast<size_t>(std::count(part.begin(), part.end(), '\n'));
            field += part;
            m_at = quote + 1;
            if (Peek(m_at) != '"') {
                break;
            }
            field += '"';
            ++m_at;
        }
        m_at = std::min(m_text.find_first_not_of(kBlanks, m_at), m_text.size());
        // Only the row's end or the next field may follow the closing quote.
        return m_at >= m_text.size() || m_text[m_at] == ',' || m_text[m_at] == '\n';
    }

    std::string_view m_text;
    size_t m_at = 0;
    size_t m_line = 1;
};

bool Blank(const Row& row) {
    return std::all_of(row.fields.begin(), row.fields.end(), [](const std::string& f) { return f.empty(); });
}

}  // namespace

std::optional<AddressRange> ParseAddressRange(const std::string& text) {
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
    CsvRows rows(text);
    Row row;
    AddressTable table;
    std::map<std::string, size_t> lineOfAddress;
    std::map<std::string, size_t> lineOfKey;
    bool header = true;
    while (rows.Next(row)) {
        if (!row.malformed && Blank(row)) {
            continue;
        }
        const bool twoFields = !row.malformed && row.fields.size() == 2;
        if (header) {
            if (!twoFields || (row.fields[0] != "usb_serial" && row.fields[0] != "port") ||
                row.fields[1] != "address") {
                problem = Say(msg::kTableHeader);
                return std::nullopt;
            }
            table.key = row.fields[0] == "port" ? AddressTable::Key::Port : AddressTable::Key::UsbSerial;
            header = false;
            continue;
        }
        const std::string number = std::to_string(row.line);
        if (row.malformed) {
            problem = Say(msg::kTableBadQuotes, {number});
            return std::nullopt;
        }
        const std::optional<std::string> address = twoFields ? NormalizeAddress(row.fields[1]) : std::nullopt;
        if (!address || row.fields[0].empty()) {
            problem = Say(msg::kTableBadRow, {number});
            return std::nullopt;
        }
        const std::string key = table.key == AddressTable::Key::Port ? PortKey(row.fields[0]) : row.fields[0];
        if (auto seen = lineOfAddress.find(*address); seen != lineOfAddress.end()) {
            problem = Say(msg::kTableAddressTwice, {number, *address, std::to_string(seen->second)});
            return std::nullopt;
        }
        if (auto seen = lineOfKey.find(key); seen != lineOfKey.end()) {
            problem = Say(msg::kTableKeyTwice, {number, key, std::to_string(seen->second)});
            return std::nullopt;
        }
        lineOfAddress[*address] = row.line;
        lineOfKey[key] = row.line;
        table.addresses[key] = *address;
    }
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
        names = {PortKey(byIdName), PortKey(path), device};
    }
    for (const std::string& name : names) {
        if (auto it = table.addresses.find(name); !name.empty() && it != table.addresses.end()) {
            return it->second;
        }
    }
    return std::nullopt;
}

std::string UsbSerialOfByIdName(const std::string& name) {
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
