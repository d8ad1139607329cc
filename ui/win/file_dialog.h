#pragma once
// Open and save file-name dialogs. Plain C++ header.
//
// The folder a dialog opens in is the folder of the last file chosen in any file dialog of this
// process (the current folder before the first choice), so a technician working through a folder
// of profiles is not sent back to the start each time. Window thread only.

#include <functional>
#include <optional>
#include <string>

namespace win {

class Dialog;

enum class FileDialogMode { Open, Save };

struct FileDialogRequest {
    FileDialogMode mode;
    std::string caption;
    std::string filterName;     // "配置文件"
    std::string pattern;        // "*.toml"; the dialog lists only matching files
    std::string directory;      // the folder it opens in
    std::string suggestedName;  // the save dialog's initial file name; empty for none
};

// How file dialogs are presented. Tests install one that records the request and answers with a
// path (or nullopt for Cancel); an empty function restores the real dialog.
using FileDialogPresenter = std::function<std::optional<std::string>(const FileDialogRequest&)>;
void SetFileDialogPresenter(FileDialogPresenter presenter);

// The chosen file's path, or nullopt when cancelled. A save dialog adds the pattern's extension
// to a name typed without one, and the real one asks before replacing an existing file.
std::optional<std::string> GetOpenFileName(Dialog& owner, const std::string& caption,
                                           const std::string& filterName, const std::string& pattern);
std::optional<std::string> GetSaveFileName(Dialog& owner, const std::string& caption,
                                           const std::string& filterName, const std::string& pattern,
                                           const std::string& suggestedName = {});

// The folder the next file dialog opens in.
std::string LastFileDialogFolder();

}  // namespace win
