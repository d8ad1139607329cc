#include <windows.h>

#include <stdexcept>

#include "serial/usb_instance_id.h"
#include "station/port_watch.h"
#include "station/station_addresses.h"
#include "window/win32_text.h"

namespace cli {

namespace {

using win32_text::Narrow;
using win32_text::SystemMessage;

// Each serial driver names its ports here as they come, and takes the name away when the device
// goes: the values' data are the COM names present now.
constexpr const wchar_t* kSerialComm = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr const wchar_t* kDeviceMap = L"HARDWARE\\DEVICEMAP";
constexpr DWORD kChanges = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;

std::set<std::string> ComNames(HKEY key) {
    std::set<std::string> names;
    for (DWORD i = 0;; ++i) {
        wchar_t value[256];
        DWORD valueSize = 256;
        wchar_t data[64];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        const LONG status = RegEnumValueW(key, i, value, &valueSize, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS) {
            return names;
        }
        if (status != ERROR_SUCCESS || type != REG_SZ || dataSize < sizeof(wchar_t)) {
            continue;
        }
        const size_t length = dataSize / sizeof(wchar_t);
        names.insert(Narrow(std::wstring_view(data, data[length - 1] == L'\0' ? length - 1 : length)));
    }
}

}  // namespace

// The key is missing until the first serial driver starts; until then its parent is watched for it.
struct PortWatch::Os {
    HKEY key = nullptr;
    HKEY parent = nullptr;
    HANDLE changed = nullptr;

    ~Os() {
        if (key != nullptr) {
            RegCloseKey(key);
        }
        if (parent != nullptr) {
            RegCloseKey(parent);
        }
        if (changed != nullptr) {
            CloseHandle(changed);
        }
    }

    // Asks to be told of the next change, on the key or, while it is missing, on its parent. The
    // request lasts until it fires; it belongs to the thread that makes it, which is the one that
    // asks for events.
    void Arm() {
        if (key == nullptr &&
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_READ | KEY_NOTIFY, &key) != ERROR_SUCCESS) {
            key = nullptr;
        }
        const LONG status = key != nullptr ? RegNotifyChangeKeyValue(key, FALSE, kChanges, changed, TRUE)
                                           : RegNotifyChangeKeyValue(parent, FALSE, kChanges, changed, TRUE);
        if (status != ERROR_SUCCESS) {
            throw std::runtime_error(SystemMessage(static_cast<unsigned long>(status)));
        }
    }

    std::set<std::string> Present() const { return key != nullptr ? ComNames(key) : std::set<std::string>{}; }
};

PortWatch::PortWatch(const std::string& folder, bool includePresent)
    : m_os(std::make_unique<Os>()), m_folder(folder) {
    const LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDeviceMap, 0, KEY_NOTIFY, &m_os->parent);
    if (status != ERROR_SUCCESS) {
        m_os->parent = nullptr;
        throw std::runtime_error(SystemMessage(static_cast<unsigned long>(status)));
    }
    m_os->changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_os->changed == nullptr) {
        throw std::runtime_error(SystemMessage(GetLastError()));
    }
    m_os->Arm();
    m_known = m_os->Present();
    if (includePresent) {
        for (const std::string& name : m_known) {
            m_pending.push_back({PortEvent::Kind::Appeared, name, PortOf(name)});
        }
    }
}

PortWatch::~PortWatch() = default;

// The device path: as a PORT, a COM name reaches only COM1 to COM10, the console's ports, while
// adapters are often given higher numbers.
std::string PortWatch::PortOf(const std::string& name) const {
    return "\\\\.\\" + name;
}

std::vector<PortEvent> PortWatch::Next(std::chrono::milliseconds wait) {
    std::vector<PortEvent> events = std::move(m_pending);
    m_pending.clear();
    const DWORD waited =
        WaitForSingleObject(m_os->changed, events.empty() ? static_cast<DWORD>(wait.count()) : 0);
    if (waited == WAIT_OBJECT_0) {
        // Armed again before looking, so a change made while the key is read is not missed.
        m_os->Arm();
        Seen(m_os->Present(), events);
    }
    return events;
}

bool WatchesFolder() {
    return false;
}

// Only serial drivers name ports in the key.
bool IsSerialDevice(const std::string&) {
    return true;
}

// `device` is a COM port's device path (\\.\COM5) or its name.
std::optional<std::string> UsbSerialOfDevice(const std::string& device) {
    std::string com = device.substr(device.find_last_of('\\') + 1);
    for (char& c : com) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const auto ports = UsbInstancesOfComPorts();
    const auto it = ports.find(com);
    if (it == ports.end()) {
        return std::nullopt;
    }
    return it->second ? it->second->serial : std::string();
}

}  // namespace cli
