#include "serial/usb_instance_id.h"

#include <vector>

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// "VID_0403" with `tag` "VID_": the four digits in lower case; empty for anything else.
std::string HexAfter(std::string_view part, std::string_view tag) {
    if (part.size() != tag.size() + 4 || !SameLetters(part.substr(0, tag.size()), tag)) {
        return {};
    }
    std::string digits;
    for (char c : part.substr(tag.size())) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return {};
        }
        digits += c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return digits;
}

// Windows makes up the last part of an id for a device that gives no serial number, and such a
// part always holds '&'.
bool OwnSerial(std::string_view serial) {
    return !serial.empty() && serial.find('&') == std::string_view::npos;
}

}  // namespace

std::optional<UsbInstance> ParseUsbInstanceId(std::string_view id) {
    const std::vector<std::string_view> levels = Split(id, '\\');
    if (levels.size() != 3) {
        return std::nullopt;
    }
    UsbInstance usb;
    if (SameLetters(levels[0], "USB")) {
        const std::vector<std::string_view> hardware = Split(levels[1], '&');
        if (hardware.size() < 2) {
            return std::nullopt;
        }
        usb.vendor = HexAfter(hardware[0], "VID_");
        usb.product = HexAfter(hardware[1], "PID_");
        // An interface of a composite device (&MI_nn) is named after its parent, never its serial.
        if (hardware.size() == 2 && OwnSerial(levels[2])) {
            usb.serial = levels[2];
        }
    } else if (SameLetters(levels[0], "FTDIBUS")) {
        // VID_0403+PID_6001+<serial><port letter>: the driver puts the chip's port (A, B, ...)
        // after the serial the device gives, which is what Linux and the address tables know.
        const std::vector<std::string_view> hardware = Split(levels[1], '+');
        if (hardware.size() != 3) {
            return std::nullopt;
        }
        usb.vendor = HexAfter(hardware[0], "VID_");
        usb.product = HexAfter(hardware[1], "PID_");
        const std::string_view serial = hardware[2];
        const bool lettered = serial.size() > 1 && serial.back() >= 'A' && serial.back() <= 'H';
        if (lettered && OwnSerial(serial)) {
            usb.serial = serial.substr(0, serial.size() - 1);
        }
    } else {
        return std::nullopt;
    }
    if (usb.vendor.empty() || usb.product.empty()) {
        return std::nullopt;
    }
    return usb;
}
