#pragma once
// Where the station's addresses come from: a range handed out in ascending order, or a table that
// names each terminal's address by its USB serial number or its port. And the USB serial number
// itself, which the table and the journal know a terminal by.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace cli {

struct AddressRange {
    uint32_t first = 0;
    uint32_t last = 0;
};

// "00001000-00001FFF": eight hexadecimal digits each, either case, first not above last.
std::optional<AddressRange> ParseAddressRange(const std::string& text);

struct AddressTable {
    enum class Key { UsbSerial, Port } key = Key::UsbSerial;
    std::map<std::string, std::string> addresses;  // USB serial or port -> normalized address
};

// The CSV text of a table (header `usb_serial,address` or `port,address`) as spreadsheets save it:
// RFC 4180 quoting, an optional UTF-8 byte-order mark, CRLF or LF; rows with no field filled are
// skipped. nullopt with `problem` set, naming the line, for a bad header, a malformed or bad row, a
// key or an address given twice.
std::optional<AddressTable> ParseAddressTable(const std::string& text, std::string& problem);

// The table's address for a terminal known by these names; nullopt when no row matches.
std::optional<std::string> TableAddressFor(const AddressTable& table, const std::string& usbSerial,
                                           const std::string& byIdName, const std::string& path,
                                           const std::string& device);

// From a by-id name `usb-<vendor>_<model>_<serial>-if<NN>-port<N>`: the last `_`-separated field
// before `-if`. Empty when the name has no such shape, or only a vendor and a model: an adapter
// without a serial number must not pass its model off as one, or every such adapter would share it.
std::string UsbSerialOfByIdName(const std::string& name);

// Per OS: the serial number the system knows for the USB device behind `device`, empty when that
// device has none; nullopt when the system does not know the device.
std::optional<std::string> UsbSerialOfDevice(const std::string& device);

}  // namespace cli
