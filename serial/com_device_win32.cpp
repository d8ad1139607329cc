#include <string>

#include "serial/serial_port.h"

std::string ComDevicePath(unsigned n) {
    constexpr unsigned kLastCom = 10;
    if (n == 0 || n > kLastCom) {
        return {};
    }
    // The device-namespace form: a plain "COM10" and above would not open.
    return "\\\\.\\COM" + std::to_string(n);
}
