#pragma once
// What each backend gives the file dialogs (file_dialog_common.cpp holds the rest).

#include <optional>
#include <string>

#include "ui/win/file_dialog.h"

namespace win {

// The system's own dialog for `request`, owned by the window of `owner`'s run: the chosen path,
// or nullopt when cancelled. Window thread.
std::optional<std::string> PresentNativeFileDialog(const FileDialogRequest& request, Dialog& owner);

// The process's current folder.
std::string CurrentFolder();

// "*.toml" -> "toml"; empty for a pattern without a fixed extension.
std::string PatternSuffix(const std::string& pattern);

}  // namespace win
