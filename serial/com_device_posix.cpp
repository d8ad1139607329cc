#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "serial/com_device.h"
#include "serial/serial_port.h"

namespace fs = std::filesystem;

namespace serial_detail {
namespace {

// Entries of a directory; none when it is missing or unreadable.
std::vector<fs::path> Entries(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        out.push_back(it->path());
    }
    return out;
}

// Two names of one device (a by-id link and its ttyUSB node) resolve to the same path.
std::string Resolved(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::canonical(p, ec);
    return ec ? p.string() : r.string();
}

// The nodes named prefix + decimal number, in numeric order, so that ttyUSB10 follows ttyUSB9.
std::vector<fs::path> NumberedNodes(const fs::path& devDir, const std::string& prefix) {
    std::vector<std::pair<unsigned long, fs::path>> found;
    for (const fs::path& p : Entries(devDir)) {
        const std::string name = p.filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string digits = name.substr(prefix.size());
        if (digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        found.emplace_back(std::stoul(digits), p);
    }
    std::sort(found.begin(), found.end());
    std::vector<fs::path> out;
    for (auto& entry : found) {
        out.push_back(std::move(entry.second));
    }
    return out;
}

// The kernel keeps ttyS nodes for every port it might have; a port that is really there is bound to a
// device and has a known UART type (sysfs "type"; 0 is PORT_UNKNOWN). Reading sysfs needs no
// permission on the port and does not open it, so scanning never toggles a modem line.
bool IsRealUart(const fs::path& sysClassTty, const std::string& name) {
    std::error_code ec;
    const fs::path entry = sysClassTty / name;
    if (!fs::exists(entry / "device", ec)) {
        return false;
    }
    std::ifstream in(entry / "type");
    int type = 0;
    return static_cast<bool>(in >> type) && type != 0;
}

}  // namespace

std::vector<std::string> ListSerialDevices(const std::string& devDir, const std::string& sysClassTty) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    const fs::path dev(devDir);

    // Persistent names first: they keep an adapter's COM number when it is plugged into another socket.
    std::vector<fs::path> byId = Entries(dev / "serial" / "by-id");
    std::sort(byId.begin(), byId.end());
    for (const fs::path& p : byId) {
        std::error_code ec;
        if (fs::exists(p, ec) && seen.insert(Resolved(p)).second) {
            out.push_back(p.string());
        }
    }
    for (const char* prefix : {"ttyUSB", "ttyACM"}) {
        for (const fs::path& p : NumberedNodes(dev, prefix)) {
            if (seen.insert(Resolved(p)).second) {
                out.push_back(p.string());
            }
        }
    }
    for (const fs::path& p : NumberedNodes(dev, "ttyS")) {
        if (IsRealUart(sysClassTty, p.filename().string())) {
            out.push_back(p.string());
        }
    }
    return out;
}

}  // namespace serial_detail

std::string ComDevicePath(unsigned n) {
    constexpr unsigned kLastCom = 10;
    if (n == 0 || n > kLastCom) {
        return {};
    }
    const std::string variable = "QUORVANE_COM" + std::to_string(n);
    if (const char* named = std::getenv(variable.c_str()); named != nullptr && *named != '\0') {
        return named;
    }
    const std::vector<std::string> devices = serial_detail::ListSerialDevices("/dev", "/sys/class/tty");
    return n <= devices.size() ? devices[n - 1] : std::string();
}
