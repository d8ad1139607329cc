// Windows locks are mandatory: a lock on the database file would stop SQLite's own reads of it
// through its other handle. The hold is DB.lock instead, opened by the station for itself: no one
// else may write it or delete it while the station lives, and the system closes it when the process
// ends. Readers may read it, which is how they learn the station's id.
#include <windows.h>

#include <vector>

#include "journal/journal_file_hold.h"
#include "window/win32_text.h"

namespace cli {

namespace {

using win32_text::Narrow;
using win32_text::SystemMessage;
using win32_text::Widen;

std::string Why(const std::string& path, DWORD error) {
    return path + ": " + SystemMessage(error);
}

// The database's full path, links resolved, so every path that reaches the file by a link finds
// the same DB.lock (a hard link does not: its readers see no station).
std::wstring IdPath(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::wstring real = path;
    if (file != INVALID_HANDLE_VALUE) {
        std::vector<wchar_t> buffer(32768);
        const DWORD n = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                  FILE_NAME_NORMALIZED);
        if (n > 0 && n < buffer.size()) {
            real.assign(buffer.data(), n);
        }
        CloseHandle(file);
    }
    return real + L".lock";
}

// Opened without following a link, and only as a plain file of one name, so a link planted in its
// place cannot make the station overwrite another file.
bool Plain(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION facts{};
    return GetFileInformationByHandle(file, &facts) &&
           (facts.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
           facts.nNumberOfLinks == 1;
}

std::string ReadAll(HANDLE file) {
    char buffer[256];
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
        return {};
    }
    return std::string(buffer, n);
}

}  // namespace

struct JournalFileHold::Os {
    HANDLE id = INVALID_HANDLE_VALUE;

    ~Os() {
        if (id != INVALID_HANDLE_VALUE) {
            CloseHandle(id);
        }
    }
};

JournalFileHold::JournalFileHold(const std::string& path, JournalRole role, const std::string& station)
    : m_os(std::make_unique<Os>()) {
    const std::wstring wide = Widen(path);
    // A reader or a release must not make a journal out of a mistyped path.
    if (role == JournalRole::kStation) {
        HANDLE made = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made == INVALID_HANDLE_VALUE && GetLastError() != ERROR_ACCESS_DENIED) {
            throw JournalError(JournalFault::kOpen, Why(path, GetLastError()));
        }
        if (made != INVALID_HANDLE_VALUE) {
            CloseHandle(made);
        }
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        throw JournalError(JournalFault::kOpen, Why(path, GetLastError()));
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        throw JournalError(JournalFault::kNotJournal, path);
    }
    const std::wstring idPath = IdPath(wide);
    const std::string idName = Narrow(idPath);
    if (role == JournalRole::kReader) {
        // Held when its writer shares it with readers only.
        HANDLE id = CreateFileW(idPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (id != INVALID_HANDLE_VALUE) {
            CloseHandle(id);
            return;
        }
        if (GetLastError() != ERROR_SHARING_VIOLATION) {
            return;
        }
        id = CreateFileW(idPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (id != INVALID_HANDLE_VALUE) {
            m_holder = Plain(id) ? ReadAll(id) : std::string();
            CloseHandle(id);
        }
        m_heldByUnknown = m_holder.empty();
        return;
    }
    m_os->id =
        CreateFileW(idPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (m_os->id == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) {
            throw JournalError(JournalFault::kHeld, path);
        }
        throw JournalError(JournalFault::kOpen, Why(idName, error));
    }
    if (!Plain(m_os->id)) {
        throw JournalError(JournalFault::kOpen, Why(idName, ERROR_ACCESS_DENIED));
    }
    if (role != JournalRole::kStation) {
        return;
    }
    DWORD written = 0;
    const bool wrote =
        SetFilePointer(m_os->id, 0, nullptr, FILE_BEGIN) == 0 && SetEndOfFile(m_os->id) &&
        WriteFile(m_os->id, station.data(), static_cast<DWORD>(station.size()), &written, nullptr) &&
        written == station.size();
    if (!wrote) {
        throw JournalError(JournalFault::kOpen, Why(idName, GetLastError()));
    }
    m_holder = station;
}

JournalFileHold::~JournalFileHold() = default;

}  // namespace cli
