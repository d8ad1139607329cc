#pragma once
// The 文件 menu's profile commands on the main window: thin callers of the profile module.

#include <optional>

namespace win {
class Dialog;
}

// The sets a loaded profile put into the form.
struct LoadedSets {
    bool network = false;
    bool running = false;
};

// "打开配置文件": asks for a file, reads and checks it, and loads it into the form; sends nothing.
// A set the file holds partially loads only over a set read since the port was opened (the
// flags); otherwise, or for a file with errors, a box says why and the form stays as it was.
std::optional<LoadedSets> OpenProfile(win::Dialog& dlg, bool networkRead, bool runningRead);

// "保存配置文件": runs the form's download checks, asks whether to include the router password
// and the terminal address (both default no), asks for a file and writes it.
void SaveProfile(win::Dialog& dlg);
