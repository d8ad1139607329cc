#pragma once
// What a Windows device instance id tells of a USB serial adapter: its vendor and product, and its
// own serial number where the id carries it. Plain text in, so it is tested on any system.
//
//   USB\VID_0403&PID_6001\A50285BI               the device's serial: A50285BI
//   FTDIBUS\VID_0403+PID_6001+A50285BIA\0000     FTDI's driver: the serial and the port's letter
//   USB\VID_1A86&PID_7523\5&2F5E9A3D&0&3         made up by Windows (holds '&'): no serial
//   USB\VID_2341&PID_8036&MI_00\6&1A2B3C4D&0&0000 one interface of a composite device: no serial

#include <map>
#include <optional>
#include <string>
#include <string_view>

struct UsbInstance {
    std::string vendor;   // four lower-case hex digits
    std::string product;  // four lower-case hex digits
    std::string serial;   // empty when the id holds none of the device's own
};

// nullopt for an id that names no USB device (ACPI\PNP0501\1) or that is malformed.
std::optional<UsbInstance> ParseUsbInstanceId(std::string_view id);

// Windows: each COM port the device manager lists, by its COM name in capitals ("COM5"), with what
// its device instance id tells; nullopt for a port that is no USB device.
std::map<std::string, std::optional<UsbInstance>> UsbInstancesOfComPorts();
