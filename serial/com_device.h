#pragma once
// How COM numbers find devices on a system without COM names. ComDevicePath (serial_port.h) is the
// entry point; the scan is separate so that it can be run over a directory tree made for a test.

#include <string>
#include <vector>

namespace serial_detail {

// The serial devices present under `devDir` (normally "/dev"), in COM order: USB and ACM adapters
// first, by their persistent names under serial/by-id where there are any, then the remaining
// ttyUSB and ttyACM nodes in numeric order, then the on-board ttyS ports that `sysClassTty`
// (normally "/sys/class/tty") shows as real UARTs.
std::vector<std::string> ListSerialDevices(const std::string& devDir, const std::string& sysClassTty);

}  // namespace serial_detail
