#include "ui/win/application.h"

#include <atomic>

#include "ui/win/message_box.h"
#include "ui/win/win32/dialog_impl.h"

namespace win {

namespace {

std::atomic<DWORD> g_windowThread{0};

}  // namespace

DWORD WindowThreadId() {
    return g_windowThread;
}

struct Application::Impl {
    HHOOK filter = nullptr;
};

// The icon, the version record and the manifest (common controls 6, per-monitor DPI awareness)
// are resources of the executable; AppInfo's names are the toolkit's business elsewhere.
Application::Application(int&, char**, const AppInfo&) : m_impl(std::make_unique<Impl>()) {
    INITCOMMONCONTROLSEX classes{};
    classes.dwSize = sizeof(classes);
    classes.dwICC = ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES |
                    ICC_LISTVIEW_CLASSES;
    InitCommonControlsEx(&classes);
    g_windowThread = GetCurrentThreadId();
    m_impl->filter =
        SetWindowsHookExW(WH_MSGFILTER, Dialog::Impl::MessageFilter, nullptr, GetCurrentThreadId());
}

Application::~Application() {
    if (m_impl->filter) {
        UnhookWindowsHookEx(m_impl->filter);
    }
    g_windowThread = 0;
}

// The windows take IDR_MAINFRAME from the executable's resources.
void SetApplicationIcon(const char*) {}

void AppMessageBox(const std::string& text, const std::string& caption, Icon icon) {
    PresentMessageBox({text, caption, icon, {}}, nullptr);
}

}  // namespace win
