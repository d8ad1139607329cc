// Open and save file-name dialogs on the system's common dialogs.

#include "ui/win/win32/win32_api.h"

#include <vector>

#include "ui/win/file_dialog_native.h"
#include "ui/win/win32/dialog_impl.h"
#include "ui/win/win32/wide_text.h"

namespace win {

// Fills an OPENFILENAMEW from the request, runs the save or open dialog, and returns the chosen
// path as UTF-8, or nullopt when the dialog is cancelled or fails.
std::optional<std::string> PresentNativeFileDialog(const FileDialogRequest& request, Dialog& owner) {
    // The filter is pairs of NUL-terminated strings, ended by an empty one.
    std::wstring filter = Widen(request.filterName + " (" + request.pattern + ")");
    filter += L'\0';
    filter += Widen(request.pattern);
    filter += L'\0';
    // The second NUL ends the pair list, so filterName "Text" with pattern "*.txt" gives "Text
    // (*.txt)\0*.txt\0\0".
    filter += L'\0';
    const std::wstring caption = Widen(request.caption);
    const std::wstring folder = Widen(request.directory);
    const std::wstring suffix = Widen(PatternSuffix(request.pattern));
    // The dialog writes the chosen path into this zero-filled buffer, whose size goes to nMaxFile.
    std::vector<wchar_t> name(32768, L'\0');
    const std::wstring suggested = Widen(request.suggestedName);
    // A suggested name that would fill the buffer is dropped rather than cut, so a NUL always
    // follows the copied text.
    if (suggested.size() < name.size()) {
        std::copy(suggested.begin(), suggested.end(), name.begin());
    }

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner.impl()->window;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    // An empty folder passes null, leaving the starting folder to the dialog.
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = caption.c_str();
    // With no suffix, a typed name gets no extension appended.
    ofn.lpstrDefExt = suffix.empty() ? nullptr : suffix.c_str();
    // OFN_NOCHANGEDIR keeps the process's current directory, which CurrentFolder reads, unchanged
    // by browsing.
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    BOOL chosen = FALSE;
    if (request.mode == FileDialogMode::Save) {
        // The default extension is added before the dialog asks about replacing a file.
        ofn.Flags |= OFN_OVERWRITEPROMPT;
        chosen = GetSaveFileNameW(&ofn);
    } else {
        ofn.Flags |= OFN_FILEMUSTEXIST;
        chosen = GetOpenFileNameW(&ofn);
    }
    // The name check also treats a success that left the buffer empty as no choice.
    if (!chosen || name[0] == L'\0') {
        return std::nullopt;
    }
    return Narrow(name.data());
}

// Returns the process's current directory as UTF-8, or empty text when it cannot be read.
std::string CurrentFolder() {
    std::vector<wchar_t> current(MAX_PATH + 1);
    DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    // A buffer that is too small makes the call return the size it needs, terminator included: a
    // 300-character path returns 301, the buffer grows to 302, and the second call returns 300.
    if (length >= current.size()) {
        current.resize(length + 1);
        length = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    }
    return length ? Narrow(std::wstring(current.data(), length)) : std::string();
}

}  // namespace win
