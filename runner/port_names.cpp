/*
 * Turns a PORT name into the device to open: COM<n> by its number, a path kept as given, any other
 * name under /dev/serial/by-id/; RealDeviceOfPort then follows links, so two names of one device
 * compare equal.
 */
#include "runner/port_names.h"

#include <filesystem>

#include "serial/serial_port.h"

namespace cli {

namespace {

constexpr unsigned kLastCom = 255;

bool SameLetterIgnoringCase(char c, char upper) {
    return c == upper || c == upper - 'A' + 'a';
}

}  // namespace

// A length of 4 to 6 leaves one to three digits, so n stays below 1000 before the range check:
// "com12" gives 12, while "COM0", "COM256" and "COM1a" give 0.
unsigned ComNumberOf(const std::string& port) {
    if (port.size() < 4 || port.size() > 6 || !SameLetterIgnoringCase(port[0], 'C') ||
        !SameLetterIgnoringCase(port[1], 'O') || !SameLetterIgnoringCase(port[2], 'M')) {
        return 0;
    }
    unsigned n = 0;
    for (size_t i = 3; i < port.size(); ++i) {
        if (port[i] < '0' || port[i] > '9') {
            return 0;
        }
        n = n * 10 + static_cast<unsigned>(port[i] - '0');
    }
    return n <= kLastCom ? n : 0;
}

std::string DeviceOfPort(const std::string& port) {
    if (unsigned n = ComNumberOf(port); n != 0) {
        return ComDevicePath(n);
    }
    // A device path: /dev/... here, \\.\COM12 and the like on Windows.
    if (!port.empty() && (port[0] == '/' || port.rfind("\\\\", 0) == 0)) {
        return port;
    }
    // An empty name gives an empty device.
    return port.empty() ? std::string() : "/dev/serial/by-id/" + port;
}

std::string RealDeviceOfPort(const std::string& port) {
    const std::string device = DeviceOfPort(port);
    // Windows device names (\\.\COM3) are no files to follow.
    if (device.empty() || device.rfind("\\\\", 0) == 0) {
        return device;
    }
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(device, ec);
    return ec ? device : real.string();
}

}  // namespace cli
