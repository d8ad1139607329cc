/*
 * Windows versions of the station's system calls.
 */
#include <windows.h>

#include <io.h>

#include "station/station_system.h"
#include "window/win32_text.h"

namespace cli {

std::string HostName() {
    wchar_t host[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    // On success `size` holds the number of characters copied, without the terminator; on failure
    // the name is empty.
    return GetComputerNameW(host, &size) ? win32_text::Narrow(std::wstring_view(host, size)) : std::string();
}

unsigned long ProcessId() {
    return GetCurrentProcessId();
}

bool SyncFile(std::FILE* file) {
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

}  // namespace cli
