#pragma once
// What a PORT on the command line names: COM<n> as the console maps it (in any letter case), a
// device path, or a /dev/serial/by-id/ name; and the device behind it, links followed, so that
// two names of one device are seen as one port.

#include <string>

namespace cli {

// COM<n> with n 1..255, matched without regard to case; 0 for any other name.
unsigned ComNumberOf(const std::string& port);

// The device a PORT names: COM<n> as the console maps it, a path as it is, any other name under
// /dev/serial/by-id/. Empty when COM<n> maps to no device.
std::string DeviceOfPort(const std::string& port);

// The device node behind a PORT with every symbolic link followed (a by-id name gives
// /dev/ttyUSB0); the unresolved device when the links cannot be followed (it does not exist).
std::string RealDeviceOfPort(const std::string& port);

}  // namespace cli
