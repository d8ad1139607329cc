// The window driver over the Win32 backend: the script starts from a thread timer, which the
// dialog manager's modal loop dispatches, and waits serve the window with the same keyboard
// handling as that loop.

#include "tests/support/window_driver.h"

#include <mutex>

#include "ui/win/win32/dialog_impl.h"

namespace testing_support {

namespace {

thread_local const std::function<void()>* t_start = nullptr;

void CALLBACK StartScript(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    if (const std::function<void()>* start = t_start) {
        t_start = nullptr;
        (*start)();
    }
}

}  // namespace

WindowDriver::WindowDriver(win::Dialog& dialog) : m_dialog(dialog) {
    win::SetMessageBoxPresenter([this](const win::MessageBoxRequest& request) {
        m_boxes.push_back(request);
        if (m_whileBoxOpen) {
            m_whileBoxOpen(request);
        }
        if (request.buttons == win::Buttons::YesNo && !m_answers.empty()) {
            win::Answer answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        }
        return request.defaultAnswer;
    });
    win::SetFileDialogPresenter([this](const win::FileDialogRequest& request) -> std::optional<std::string> {
        m_fileDialogs.push_back(request);
        if (m_files.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> path = m_files.front();
        m_files.pop_front();
        return path;
    });
}

WindowDriver::~WindowDriver() {
    win::SetMessageBoxPresenter({});
    win::SetFileDialogPresenter({});
}

int WindowDriver::Run(const std::function<void()>& script) {
    const std::function<void()> start = [this, &script] {
        script();
        if (!m_dialog.impl()->ended) {
            m_dialog.EndDialog(kEndedByDriver);
        }
    };
    t_start = &start;
    UINT_PTR timer = SetTimer(nullptr, 0, 0, StartScript);
    int result = m_dialog.DoModal();
    if (t_start) {
        // The dialog never reached its modal loop.
        KillTimer(nullptr, timer);
        t_start = nullptr;
    }
    return result;
}

bool WindowDriver::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // Wakes at least once a millisecond for conditions that no message announces, such as a
        // flag the worker sets.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            HWND window = m_dialog.impl()->window;
            if (!window || !IsDialogMessageW(window, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
    return true;
}

void WindowDriver::PumpFor(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    PumpUntil([until] { return std::chrono::steady_clock::now() >= until; }, span + std::chrono::seconds(1));
}

bool WindowDriver::Click(int id) {
    HWND window = m_dialog.impl()->window;
    HWND button = window ? GetDlgItem(window, id) : nullptr;
    wchar_t name[16] = {};
    if (!button || !GetClassNameW(button, name, 16) || lstrcmpiW(name, L"Button") != 0) {
        return false;
    }
    // A disabled button takes no click, as with the mouse.
    if (IsWindowEnabled(button)) {
        SendMessageW(button, BM_CLICK, 0, 0);
    }
    return true;
}

bool WindowDriver::ChooseMenuItem(int id) {
    HWND window = m_dialog.impl()->window;
    HMENU bar = window ? GetMenu(window) : nullptr;
    const UINT state = bar ? GetMenuState(bar, static_cast<UINT>(id), MF_BYCOMMAND) : static_cast<UINT>(-1);
    if (state == static_cast<UINT>(-1)) {
        return false;
    }
    // As the mouse chooses it: the command the menu sends, which a disabled item does not send.
    if (!(state & (MF_GRAYED | MF_DISABLED))) {
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    }
    return true;
}

void WindowDriver::Focus(int id) {
    HWND window = m_dialog.impl()->window;
    if (HWND control = window ? GetDlgItem(window, id) : nullptr) {
        SetFocus(control);
    }
}

bool WindowDriver::HasFocus(int id) const {
    HWND window = m_dialog.impl()->window;
    HWND control = window ? GetDlgItem(window, id) : nullptr;
    HWND focus = GetFocus();
    // The IP address control gives the focus to one of its fields.
    return control && focus && (focus == control || IsChild(control, focus));
}

void WindowDriver::Press(Key key) {
    const WPARAM code = key == Key::Enter ? VK_RETURN : key == Key::Escape ? VK_ESCAPE : VK_TAB;
    HWND target = GetFocus();
    if (!target) {
        target = m_dialog.impl()->window;
    }
    // As the keyboard delivers it: into the thread's queue, so the modal loop's dialog-message
    // handling sees it first.
    PostMessageW(target, WM_KEYDOWN, code, 1);
    PostMessageW(target, WM_KEYUP, code, 0xC0000001);
    PumpFor(std::chrono::milliseconds(20));
}

void WindowDriver::DropDown(int id) {
    HWND window = m_dialog.impl()->window;
    if (HWND combo = window ? GetDlgItem(window, id) : nullptr) {
        SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
        PumpFor(std::chrono::milliseconds(20));
        SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    }
}

void WindowDriver::ChooseWindowMenuItem(unsigned commandId) {
    if (HWND window = m_dialog.impl()->window) {
        SendMessageW(window, WM_SYSCOMMAND, commandId, 0);
    }
}

bool WindowDriver::CallPending() const {
    std::lock_guard lock(m_dialog.impl()->mutex);
    return !m_dialog.impl()->pending.empty();
}

bool WindowDriver::AwaitBoxCount(size_t count, std::chrono::milliseconds timeout) {
    return PumpUntil([&] { return m_boxes.size() >= count; }, timeout);
}

}  // namespace testing_support
