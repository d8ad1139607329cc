#pragma once
// The toolkit's application object behind a plain C++ header, so that app/ starts the window layer
// without including Qt. Construct one on the main thread before any dialog runs; that thread is
// the window thread from then on.

#include <chrono>
#include <memory>
#include <string>

#include "window/window.h"

namespace win {

struct AppInfo {
    std::string name;  // the program's name, e.g. the executable's file name without extension
    std::string version;
    std::string organization;     // empty for none
    std::string desktopFileName;  // the desktop entry without ".desktop", so shells match the windows
    // Qt resource path of the icon: one image, or a folder whose PNG images are the icon at
    // several sizes. Empty for none.
    std::string iconPath;
    // No display name: Qt would append it to every window title, and the captions are the
    // templates' own texts.
};

// How long the text cursor blinks after the last input before it holds still (see cursor_rest.h).
inline constexpr std::chrono::seconds kCursorRestAfter{10};

class Application {
public:
    // argc and argv must outlive the object, as the toolkit keeps them.
    Application(int& argc, char** argv, const AppInfo& info);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The icon of every dialog's frame and of Kind::Icon controls (see AppInfo::iconPath). Window
// thread, after the application exists.
void SetApplicationIcon(const char* resourcePath);

// A message box without an owner window, for start-up before any dialog exists. Window thread;
// goes through the presenter of dialog.h like every other box.
void AppMessageBox(const std::string& text, const std::string& caption, Icon icon);

}  // namespace win
