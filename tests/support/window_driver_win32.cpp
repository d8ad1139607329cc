// The window driver over the Win32 backend: the script starts from a thread timer, which the
// dialog manager's modal loop dispatches, and waits serve the window with the same message filter
// and keyboard handling as that loop.

#include "tests/support/window_driver.h"

#include <algorithm>
#include <mutex>

#include "ui/win/win32/dialog_impl.h"
#include "ui/win/win32/wide_text.h"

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

// The dialog a message is for: the driver's own or one run inside it; null for other windows.
HWND DialogOf(HWND target) {
    HWND root = target ? GetAncestor(target, GA_ROOT) : nullptr;
    wchar_t name[16] = {};
    return root && GetClassNameW(root, name, 16) && lstrcmpW(name, L"#32770") == 0 ? root : nullptr;
}

}  // namespace

int WindowDriver::Run(win::Dialog& dialog, const std::function<void()>& script) {
    const std::function<void()> start = [&dialog, &script] {
        // The dialog manager shows a dialog made without WS_VISIBLE once its loop first finds the
        // queue empty, which a script that serves the window itself would put off until its end.
        HWND window = dialog.impl()->window;
        if (window && !IsWindowVisible(window)) {
            ShowWindow(window, SW_SHOWNORMAL);
            UpdateWindow(window);
        }
        script();
        if (dialog.IsOpen() && !dialog.impl()->ended) {
            dialog.EndDialog(kEndedByDriver);
        }
    };
    const std::function<void()>* outer = t_start;
    t_start = &start;
    UINT_PTR timer = SetTimer(nullptr, 0, 0, StartScript);
    int result = dialog.DoModal();
    if (t_start) {
        // The dialog never reached its modal loop.
        KillTimer(nullptr, timer);
    }
    t_start = outer;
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
            // As the dialog manager's modal loop: the message filter (shortcuts, windows made by
            // Create) first, then the dialog's keyboard handling.
            if (CallMsgFilterW(&msg, MSGF_DIALOGBOX)) {
                continue;
            }
            HWND window = DialogOf(msg.hwnd);
            if (!window || !IsDialogMessageW(window, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
    return true;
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

void WindowDriver::Focus(win::Dialog& dialog, int id) {
    HWND window = dialog.impl()->window;
    if (HWND control = window ? GetDlgItem(window, id) : nullptr) {
        SetActiveWindow(window);
        SetFocus(control);
    }
}

namespace {

// The edit of field `field` of an IP address control: its children, in the order they were made.
HWND IpField(HWND control, int field) {
    HWND child = control ? GetWindow(control, GW_CHILD) : nullptr;
    for (int i = 0; child && i < field; ++i) {
        child = GetWindow(child, GW_HWNDNEXT);
    }
    return child;
}

}  // namespace

void WindowDriver::FocusField(int id, int field) {
    HWND window = m_dialog.impl()->window;
    if (HWND edit = IpField(window ? GetDlgItem(window, id) : nullptr, field)) {
        SetFocus(edit);
    }
}

int WindowDriver::FocusedField(int id) const {
    HWND window = m_dialog.impl()->window;
    HWND control = window ? GetDlgItem(window, id) : nullptr;
    HWND focus = GetFocus();
    for (int field = 0; focus && field < 4; ++field) {
        if (IpField(control, field) == focus) {
            return field;
        }
    }
    return -1;
}

bool WindowDriver::HasFocus(int id) const {
    HWND window = m_dialog.impl()->window;
    HWND control = window ? GetDlgItem(window, id) : nullptr;
    HWND focus = GetFocus();
    // The IP address control gives the focus to one of its fields.
    return control && focus && (focus == control || IsChild(control, focus));
}

namespace {

HWND KeyTarget(win::Dialog& dialog) {
    HWND target = GetFocus();
    return target ? target : dialog.impl()->window;
}

// As the keyboard delivers a key: into the thread's queue, so the modal loop's dialog-message
// handling and accelerators see it first. Ctrl is held in the thread's key state meanwhile,
// which is where those read it.
void PostKey(HWND target, WPARAM code, bool control, bool extended = false) {
    BYTE state[256] = {};
    GetKeyboardState(state);
    if (control) {
        state[VK_CONTROL] |= 0x80;
        SetKeyboardState(state);
    }
    const LPARAM flags = extended ? 0x01000000 : 0;
    PostMessageW(target, WM_KEYDOWN, code, 1 | flags);
    PostMessageW(target, WM_KEYUP, code, 0xC0000001 | flags);
}

void ReleaseControl() {
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[VK_CONTROL] &= static_cast<BYTE>(~0x80);
    SetKeyboardState(state);
}

}  // namespace

void WindowDriver::Press(Key key, bool control) {
    static constexpr WPARAM kCodes[] = {VK_RETURN, VK_RETURN, VK_ESCAPE, VK_TAB,
                                        VK_LEFT,   VK_DOWN,   VK_END,    VK_F4};
    // The keypad's Enter is Enter with the extended-key bit.
    PostKey(KeyTarget(m_dialog), kCodes[static_cast<int>(key)], control, key == Key::KeypadEnter);
    PumpFor(std::chrono::milliseconds(20));
    if (control) {
        ReleaseControl();
    }
}

void WindowDriver::PressControl(char letter) {
    PostKey(KeyTarget(m_dialog), static_cast<WPARAM>(letter), true);
    PumpFor(std::chrono::milliseconds(20));
    ReleaseControl();
}

void WindowDriver::Type(const std::string& text) {
    // One character at a time to the control focused then, so that a control that moves the
    // focus on (the IP address fields) hands the rest to the next one.
    for (wchar_t c : win::Widen(text)) {
        PostMessageW(KeyTarget(m_dialog), WM_CHAR, c == L'\b' ? VK_BACK : c, 1);
        PumpFor(std::chrono::milliseconds(5));
    }
    PumpFor(std::chrono::milliseconds(20));
}

void WindowDriver::CloseBox(win::Dialog& dialog) {
    if (HWND window = dialog.impl()->window) {
        SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    // The dialog manager posts the IDCANCEL that the close box means.
    PumpFor(std::chrono::milliseconds(20));
}

bool WindowDriver::HasWindow(win::Dialog& dialog) {
    return dialog.impl()->window != nullptr;
}

bool WindowDriver::Shown(win::Dialog& dialog) {
    HWND window = dialog.impl()->window;
    return window && IsWindowVisible(window);
}

bool WindowDriver::Owns(win::Dialog& owner, win::Dialog& owned) {
    HWND window = owned.impl()->window;
    return window && owner.impl()->window && GetWindow(window, GW_OWNER) == owner.impl()->window;
}

std::vector<std::string> WindowDriver::ComboItems(int id) const {
    std::vector<std::string> items;
    HWND window = m_dialog.impl()->window;
    HWND combo = window ? GetDlgItem(window, id) : nullptr;
    const LRESULT count = combo ? SendMessageW(combo, CB_GETCOUNT, 0, 0) : 0;
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring text(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        text.resize(
            static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        items.push_back(win::Narrow(text));
    }
    return items;
}

std::string WindowDriver::Clipboard() {
    std::wstring text;
    if (OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
                for (const wchar_t* c = chars; *c; ++c) {
                    if (*c != L'\r') {
                        text += *c;
                    }
                }
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
    }
    return win::Narrow(text);
}

void WindowDriver::SetClipboard(const std::string& text) {
    const std::wstring wide = win::Widen(text);
    if (!OpenClipboard(nullptr)) {
        return;
    }
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t))) {
        auto* chars = static_cast<wchar_t*>(GlobalLock(memory));
        std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, chars);
        GlobalUnlock(memory);
        if (!SetClipboardData(CF_UNICODETEXT, memory)) {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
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

}  // namespace testing_support
