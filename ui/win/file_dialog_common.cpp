// The file dialogs' rules, the same on every backend: the test seam, the folder they open in and
// the extension a save dialog adds.
#include <mutex>

#include "ui/win/file_dialog.h"
#include "ui/win/file_dialog_native.h"

namespace win {

namespace {

// Guards only g_fileDialogPresenter, which tests may set from another thread.
std::mutex g_fileDialogPresenterMutex;
FileDialogPresenter g_fileDialogPresenter;
std::string g_lastFolder;  // window thread

// Either separator counts: "C:\p\a.toml" gives "C:\p". A name without a separator gives empty, as
// does "/a.toml", because the slash is at index 0.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::optional<std::string> Run(Dialog& owner, FileDialogRequest request) {
    request.directory = LastFileDialogFolder();
    FileDialogPresenter presenter;
    {
        std::lock_guard lock(g_fileDialogPresenterMutex);
        presenter = g_fileDialogPresenter;
    }
    // The presenter is copied under the lock and then called without it, as is the native dialog.
    std::optional<std::string> path =
        presenter ? presenter(request) : PresentNativeFileDialog(request, owner);
    if (!path || path->empty()) {
        return std::nullopt;
    }
    // A name typed without an extension gets the filter's.
    const std::string suffix = PatternSuffix(request.pattern);
    // The dot is searched for only in the last path component, so "C:\my.dir\a" still becomes
    // "C:\my.dir\a.toml".
    const size_t slash = path->find_last_of("\\/");
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    if (request.mode == FileDialogMode::Save && !suffix.empty() &&
        path->find('.', base) == std::string::npos) {
        *path += "." + suffix;
    }
    const std::string folder = FolderOf(*path);
    // An empty folder leaves the remembered one unchanged.
    if (!folder.empty()) {
        g_lastFolder = folder;
    }
    return path;
}

}  // namespace

// "*.toml" gives "toml"; "*.*" and "*" (no dot) give empty, so no extension is added.
std::string PatternSuffix(const std::string& pattern) {
    const size_t dot = pattern.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    std::string suffix = pattern.substr(dot + 1);
    return suffix.find_first_of("*?") == std::string::npos ? suffix : std::string();
}

void SetFileDialogPresenter(FileDialogPresenter presenter) {
    std::lock_guard lock(g_fileDialogPresenterMutex);
    g_fileDialogPresenter = std::move(presenter);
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
    return g_lastFolder.empty() ? CurrentFolder() : g_lastFolder;
}

}  // namespace win
