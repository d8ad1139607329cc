#include <thread>

#include "cli/port_watch.h"
#include "cli/ports.h"
#include "cli/station_addresses.h"

namespace cli {

namespace {

// The COM names the system defines are looked at this often: no notification for them works the
// same on Windows and under Wine.
constexpr auto kLookEvery = std::chrono::milliseconds(500);

std::set<std::string> ComNames() {
    std::set<std::string> names;
    for (const PortInfo& port : ListPorts()) {
        if (!port.com.empty()) {
            names.insert(port.com);
        }
    }
    return names;
}

}  // namespace

struct PortWatch::Os {
    std::chrono::steady_clock::time_point nextLook;
};

PortWatch::PortWatch(const std::string& folder, bool includePresent)
    : m_os(std::make_unique<Os>()), m_folder(folder) {
    m_os->nextLook = std::chrono::steady_clock::now() + kLookEvery;
    m_known = ComNames();
    if (includePresent) {
        for (const std::string& name : m_known) {
            m_pending.push_back({PortEvent::Kind::Appeared, name, PortOf(name)});
        }
    }
}

PortWatch::~PortWatch() = default;

std::string PortWatch::PortOf(const std::string& name) const {
    return name;
}

std::vector<PortEvent> PortWatch::Next(std::chrono::milliseconds wait) {
    std::vector<PortEvent> events = std::move(m_pending);
    m_pending.clear();
    const auto now = std::chrono::steady_clock::now();
    if (now + wait < m_os->nextLook) {
        if (events.empty()) {
            std::this_thread::sleep_for(wait);
        }
        return events;
    }
    if (now < m_os->nextLook) {
        std::this_thread::sleep_until(m_os->nextLook);
    }
    m_os->nextLook = std::chrono::steady_clock::now() + kLookEvery;
    Seen(ComNames(), events);
    return events;
}

// The system lists only serial ports among its COM names.
bool IsSerialDevice(const std::string&) {
    return true;
}

std::optional<std::string> UsbSerialOfDevice(const std::string&) {
    // The USB serial number comes with a by-id name, which Windows does not have.
    return std::nullopt;
}

}  // namespace cli
