#include "cli/ports.h"

#include <algorithm>

namespace cli {

std::string FormatPorts(const std::vector<PortInfo>& ports) {
    const char* header[] = {"PORT", "DEVICE", "BY-ID", "USB", "STATE"};
    std::vector<std::vector<std::string>> rows{{header, header + 5}};
    for (const PortInfo& p : ports) {
        rows.push_back({p.com.empty() ? "-" : p.com, p.device, p.byId.empty() ? "-" : p.byId,
                        p.usb.empty() ? "-" : p.usb,
                        !p.holderKnown     ? "unknown"
                        : p.holder.empty() ? "free"
                                           : "held: " + p.holder});
    }
    std::vector<size_t> width(5, 0);
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            width[i] = std::max(width[i], row[i].size());
        }
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i] + (i + 1 < row.size() ? std::string(width[i] - row[i].size() + 2, ' ') : "");
        }
        out += line + "\n";
    }
    if (ports.empty()) {
        out += "(no serial ports)\n";
    }
    return out;
}

}  // namespace cli
