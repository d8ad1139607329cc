// Open and save file-name dialogs on the system's common dialogs.

#include "ui/win/win32/win32_api.h"

#include <mutex>
#include <vector>

#include "ui/win/win32/dialog_impl.h"
#include "ui/win/win32/wide_text.h"

namespace win {

namespace {

std::mutex g_presenterMutex;
FileDialogPresenter g_presenter;
std::string g_lastFolder;  // window thread

// "*.toml" -> "toml"; empty for a pattern without a fixed extension.
std::string PatternSuffix(const std::string& pattern) {
    const size_t dot = pattern.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    std::string suffix = pattern.substr(dot + 1);
    return suffix.find_first_of("*?") == std::string::npos ? suffix : std::string();
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::optional<std::string> Present(const FileDialogRequest& request, HWND owner) {
    FileDialogPresenter presenter;
    {
        std::lock_guard lock(g_presenterMutex);
        presenter = g_presenter;
    }
    if (presenter) {
        return presenter(request);
    }
    // The filter is pairs of NUL-terminated strings, ended by an empty one.
    std::wstring filter = Widen(request.filterName + " (" + request.pattern + ")");
    filter += L'\0';
    filter += Widen(request.pattern);
    filter += L'\0';
    filter += L'\0';
    const std::wstring caption = Widen(request.caption);
    const std::wstring folder = Widen(request.directory);
    const std::wstring suffix = Widen(PatternSuffix(request.pattern));
    std::vector<wchar_t> name(32768, L'\0');
    const std::wstring suggested = Widen(request.suggestedName);
    if (suggested.size() < name.size()) {
        std::copy(suggested.begin(), suggested.end(), name.begin());
    }

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = caption.c_str();
    ofn.lpstrDefExt = suffix.empty() ? nullptr : suffix.c_str();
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
    if (!chosen || name[0] == L'\0') {
        return std::nullopt;
    }
    return Narrow(name.data());
}

std::optional<std::string> Run(Dialog& owner, FileDialogRequest request) {
    request.directory = LastFileDialogFolder();
    std::optional<std::string> path = Present(request, owner.impl()->window);
    if (!path || path->empty()) {
        return std::nullopt;
    }
    // A name typed without an extension gets the filter's.
    const std::string suffix = PatternSuffix(request.pattern);
    const size_t base = path->find_last_of("\\/") == std::string::npos ? 0 : path->find_last_of("\\/") + 1;
    if (request.mode == FileDialogMode::Save && !suffix.empty() &&
        path->find('.', base) == std::string::npos) {
        *path += "." + suffix;
    }
    const std::string folder = FolderOf(*path);
    if (!folder.empty()) {
        g_lastFolder = folder;
    }
    return path;
}

}  // namespace

void SetFileDialogPresenter(FileDialogPresenter presenter) {
    std::lock_guard lock(g_presenterMutex);
    g_presenter = std::move(presenter);
}

std::optional<std::string> GetOpenFileName(Dialog& owner, const std::string& caption,
                                           const std::string& filterName, const std::string& pattern) {
    return Run(owner, {FileDialogMode::Open, caption, filterName, pattern, {}, {}});
}

std::optional<std::string> GetSaveFileName(Dialog& owner, const std::string& caption,
                                           const std::string& filterName, const std::string& pattern,
                                           const std::string& suggestedName) {
    return Run(owner, {FileDialogMode::Save, caption, filterName, pattern, {}, suggestedName});
}

std::string LastFileDialogFolder() {
    if (!g_lastFolder.empty()) {
        return g_lastFolder;
    }
    std::vector<wchar_t> current(MAX_PATH + 1);
    DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    if (length >= current.size()) {
        current.resize(length + 1);
        length = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    }
    return length ? Narrow(std::wstring(current.data(), length)) : std::string();
}

}  // namespace win
