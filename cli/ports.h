#pragma once
// `ports`: the serial ports of this machine as the console's COM list maps them, with their
// persistent names, USB identities and whether another program holds them, as far as the system
// tells. Nothing here opens a port: opening toggles the modem lines and can reset a device.

#include <string>
#include <vector>

namespace cli {

struct PortInfo {
    std::string com;     // "COM3", or empty when no COM number maps to it
    std::string device;  // the device node
    std::string byId;    // its /dev/serial/by-id/ name, if any
    std::string usb;     // "vvvv:pppp serial", if sysfs knows it
    std::string holder;  // "pid 1234 (name), pid ..." or "locked by pid 1234"; empty when free
    // False where the system cannot tell who holds a port without opening it (Windows).
    bool holderKnown = true;
};

std::vector<PortInfo> ListPorts();

// A table with a header row, one port a line.
std::string FormatPorts(const std::vector<PortInfo>& ports);

}  // namespace cli
