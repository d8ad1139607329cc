/*
 * Builds a map from each present port-class device's COM name to what its device instance id
 * tells, using SetupAPI enumeration and the device's registry key. Ports whose PortName or
 * instance id cannot be read are left out; the others map to nullopt when the id names no USB
 * device.
 */
#include <windows.h>

#include <devguid.h>
#include <setupapi.h>

#include "serial/usb_instance_id.h"
#include "window/win32_text.h"

std::map<std::string, std::optional<UsbInstance>> UsbInstancesOfComPorts() {
    std::map<std::string, std::optional<UsbInstance>> ports;
    HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) {
        return ports;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) {
            continue;
        }
        wchar_t portName[32] = {};
        // One wchar_t is held back from the size so the zeroed last character stays a terminator
        // even when the registry string fills the rest.
        DWORD size = sizeof portName - sizeof(wchar_t);
        DWORD type = 0;
        const bool named = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                            reinterpret_cast<BYTE*>(portName), &size) == ERROR_SUCCESS &&
                           type == REG_SZ;
        RegCloseKey(key);
        wchar_t instance[512] = {};
        if (named && SetupDiGetDeviceInstanceIdW(devices, &device, instance, 511, nullptr)) {
            std::string name = win32_text::Narrow(portName);
            for (char& c : name) {
                // Capitals give one key whatever case the registry stores, such as "com5" and
                // "COM5".
                c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            }
            ports[name] = ParseUsbInstanceId(win32_text::Narrow(instance));
        }
    }
    SetupDiDestroyDeviceInfoList(devices);
    return ports;
}
