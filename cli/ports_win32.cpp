#include <windows.h>

#include <cwctype>
#include <map>
#include <optional>

#include "cli/ports.h"
#include "serial/usb_instance_id.h"
#include "window/win32_text.h"

namespace cli {

namespace {

using win32_text::Narrow;
using win32_text::Widen;

// n of "COMn" (any case), 0 for other names.
unsigned ComNumber(const std::wstring& name) {
    if (name.size() < 4 || name.size() > 6 || _wcsnicmp(name.c_str(), L"COM", 3) != 0) {
        return 0;
    }
    unsigned n = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        if (!std::iswdigit(name[i])) {
            return 0;
        }
        n = n * 10 + static_cast<unsigned>(name[i] - L'0');
    }
    return n;
}

// A list of strings, each ended by a NUL, the list by another: QueryDosDevice's answer.
std::vector<std::wstring> QueryDosDevices(const wchar_t* name) {
    std::vector<wchar_t> buffer(16384);
    while (true) {
        const DWORD n = QueryDosDeviceW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n != 0) {
            std::vector<std::wstring> names;
            for (const wchar_t* p = buffer.data(); p < buffer.data() + n && *p != L'\0'; p += wcslen(p) + 1) {
                names.emplace_back(p);
            }
            return names;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() >= (1u << 24)) {
            return {};
        }
        buffer.resize(buffer.size() * 4);
    }
}

// "USB\VID_0403&PID_6001\A12345" -> "0403:6001 A12345"; the serial only where the instance id
// carries the device's own.
std::string UsbIdentity(const std::optional<UsbInstance>& usb) {
    if (!usb) {
        return {};
    }
    const std::string id = usb->vendor + ":" + usb->product;
    return usb->serial.empty() ? id : id + " " + usb->serial;
}

}  // namespace

// The COM names the system defines, which is what CreateFile opens; held or free cannot be told
// without opening the port (or walking every process's handles), so that is left unknown.
std::vector<PortInfo> ListPorts() {
    std::map<unsigned, PortInfo> byNumber;
    for (const std::wstring& name : QueryDosDevices(nullptr)) {
        const unsigned n = ComNumber(name);
        if (n == 0) {
            continue;
        }
        const std::vector<std::wstring> targets = QueryDosDevices(name.c_str());
        PortInfo info;
        info.com = "COM" + std::to_string(n);
        info.device = targets.empty() ? std::string() : Narrow(targets.front());
        info.state = kStateUnknown;
        byNumber[n] = std::move(info);
    }
    if (!byNumber.empty()) {
        for (const auto& [com, usb] : UsbInstancesOfComPorts()) {
            if (auto it = byNumber.find(ComNumber(Widen(com))); it != byNumber.end()) {
                it->second.usb = UsbIdentity(usb);
            }
        }
    }
    std::vector<PortInfo> ports;
    for (auto& [n, info] : byNumber) {
        ports.push_back(std::move(info));
    }
    return ports;
}

}  // namespace cli
