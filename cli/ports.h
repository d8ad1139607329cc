#pragma once
// `ports`: the serial ports of this machine as the console's COM list maps them, with their
// persistent names, USB identities and whether another program holds them, as far as the system
// tells. Nothing here opens a port: opening toggles the modem lines and can reset a device; the
// kernel's locks and open files tell instead.

#include <string>
#include <vector>

namespace cli {

struct PortInfo {
    std::string com;     // "COM3", or empty when no COM number maps to it
    std::string device;  // the device node
    std::string byId;    // its /dev/serial/by-id/ name, if any
    std::string usb;     // "vvvv:pppp serial", if sysfs knows it
    // free | locked (PID 1234) | open by 1234 (name) | missing | unknown; the same words in every
    // language, as scripts read them.
    std::string state;
};

inline constexpr const char* kStateFree = "free";
inline constexpr const char* kStateMissing = "missing";
// Where the system cannot tell without opening the port (Windows).
inline constexpr const char* kStateUnknown = "unknown";

std::vector<PortInfo> ListPorts();

// A table with a header row, one port a line.
std::string FormatPorts(const std::vector<PortInfo>& ports);

}  // namespace cli
