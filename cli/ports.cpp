/*
 * Turns a list of ports into a space-aligned text table: the header comes from a tab-separated
 * message, each port gives one row with "-" for an empty COM, by-id or USB field, and widths are
 * counted in terminal columns, not bytes, so translated headers line up.
 */
#include "cli/ports.h"

#include <algorithm>

#include "messages/messages.h"
#include "messages/printable_text.h"

namespace cli {

namespace {

// Columns on a terminal: a CJK character (three bytes in UTF-8) takes two, other characters one.
size_t DisplayWidth(const std::string& text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A lead byte 0xE0 to 0xEF starts a three-byte sequence, counted as two columns with its
        // continuation bytes skipped; "端口" is six bytes and four columns.
        if (c >= 0xE0 && c < 0xF0) {
            width += 2;
            i += 2;
        } else if ((c & 0xC0) != 0x80) {
            ++width;
        }
    }
    return width;
}

}  // namespace

std::string FormatPorts(const std::vector<PortInfo>& ports) {
    std::vector<std::string> header;
    const std::string names = Say(msg::kPortsHeader);
    // Splitting runs while start <= size so a trailing field is kept: "A\tB" gives "A" and "B",
    // and an empty message gives one empty header.
    for (size_t start = 0, tab; start <= names.size(); start = tab + 1) {
        tab = std::min(names.find('\t', start), names.size());
        header.push_back(names.substr(start, tab - start));
    }
    std::vector<std::vector<std::string>> rows{header};
    for (const PortInfo& p : ports) {
        // The by-id name and the USB id are what the device says of itself.
        rows.push_back({p.com.empty() ? "-" : p.com, PrintableText(p.device),
                        p.byId.empty() ? "-" : PrintableText(p.byId),
                        p.usb.empty() ? "-" : PrintableText(p.usb), PrintableText(p.state)});
    }
    std::vector<size_t> width(header.size(), 0);
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            width[i] = std::max(width[i], DisplayWidth(row[i]));
        }
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            // Each cell is padded to its column's width plus two spaces, except the last column.
            line +=
                row[i] + (i + 1 < row.size() ? std::string(width[i] - DisplayWidth(row[i]) + 2, ' ') : "");
        }
        out += line + "\n";
    }
    if (ports.empty()) {
        out += Say(msg::kNoPorts) + "\n";
    }
    return out;
}

}  // namespace cli
