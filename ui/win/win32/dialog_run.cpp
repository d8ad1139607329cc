// The modal run of a Dialog on the system's dialog manager: the dialog procedure, the message map
// dispatch, the keyboard rules that differ from the manager's own, and the queue of work that
// other threads hand to the window.

#include <algorithm>

#include "ui/win/win32/combo_tips.h"
#include "ui/win/win32/controls.h"
#include "ui/win/win32/dialog_impl.h"
#include "ui/win/win32/memory_template.h"
#include "ui/win/win32/wide_text.h"
#include "window/resource.h"

namespace win {

namespace {

// Dialogs in their modal runs, innermost last (window thread). A dialog without an owner is
// owned by the innermost one, as the framework gives such a dialog the active window.
std::vector<Dialog*> g_running;

Dialog::Impl* ImplOf(HWND window) {
    return reinterpret_cast<Dialog::Impl*>(GetWindowLongPtrW(window, DWLP_USER));
}

// The push button of `dialog` that has the focus, or null.
HWND FocusedPushButton(HWND dialog) {
    HWND focus = GetFocus();
    if (!focus || GetParent(focus) != dialog) {
        return nullptr;
    }
    const UINT code = static_cast<UINT>(SendMessageW(focus, WM_GETDLGCODE, 0, 0));
    return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? focus : nullptr;
}

INT_PTR Result(HWND window, LRESULT result) {
    SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return TRUE;
}

void SetFrameIcons(HWND window) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    for (auto [which, metric] : {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
        const int side = GetSystemMetrics(metric);
        HANDLE icon =
            LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, side, side, LR_SHARED);
        if (icon) {
            SendMessageW(window, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
        }
    }
}

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* impl = reinterpret_cast<Dialog::Impl*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        return impl->Init(window);
    }
    Dialog::Impl* impl = ImplOf(window);
    if (!impl) {
        return FALSE;
    }
    switch (message) {
        case WM_COMMAND:
            return impl->Command(wParam, lParam);
        case WM_TIMER:
            impl->Timer(static_cast<int>(wParam));
            return TRUE;
        case WM_SYSCOMMAND:
            return impl->SysCommand(wParam);
        case DM_GETDEFID:
            // Off: Enter clicks a focused push button and nothing else; see Command.
            return impl->enterEndsDialog ? FALSE : Result(window, 0);
        case WM_NOTIFY:
            return impl->Notify(*reinterpret_cast<const NMHDR*>(lParam));
        case kRunQueuedMessage:
            impl->RunQueued();
            return TRUE;
        case kDestroyModelessMessage:
            impl->self.DestroyWindow();
            return TRUE;
        case WM_DESTROY:
            impl->Destroyed();
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

int Dialog::DoModal() {
    Impl& impl = *m_impl;
    if (WindowThreadId() == 0 || GetCurrentThreadId() != WindowThreadId() || impl.window) {
        return -1;
    }
    Dialog* owner = m_owner && m_owner->m_impl->window ? m_owner : nullptr;
    if (!owner && !g_running.empty()) {
        owner = g_running.back();
    }
    const MemoryTemplate memory(m_template, IDR_MAINFRAME);
    impl.result = -1;
    impl.ended = false;
    {
        // A cancel ends the service of one run: this run serves other threads again.
        std::lock_guard lock(impl.mutex);
        impl.cancelled = false;
    }
    g_running.push_back(this);
    INT_PTR run = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), memory.Get(),
                                          owner ? owner->m_impl->window : nullptr, DialogProc,
                                          reinterpret_cast<LPARAM>(&impl));
    g_running.erase(std::find(g_running.begin(), g_running.end(), this));
    impl.window = nullptr;
    return run == -1 ? -1 : impl.result;
}

bool Dialog::Create() {
    Impl& impl = *m_impl;
    if (WindowThreadId() == 0 || GetCurrentThreadId() != WindowThreadId() || impl.window) {
        return false;
    }
    const MemoryTemplate memory(m_template, IDR_MAINFRAME);
    impl.result = -1;
    impl.ended = false;
    impl.modeless = true;
    {
        std::lock_guard lock(impl.mutex);
        impl.cancelled = false;
    }
    // Not owned by another window, so that no other window's end destroys it under us.
    HWND window = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), memory.Get(), nullptr, DialogProc,
                                             reinterpret_cast<LPARAM>(&impl));
    if (!window) {
        impl.modeless = false;
        return false;
    }
    if (!impl.ended) {
        ShowWindow(window, SW_SHOW);
    }
    return true;
}

void Dialog::DestroyWindow() {
    if (m_impl->modeless && m_impl->window) {
        ::DestroyWindow(m_impl->window);
    }
}

INT_PTR Dialog::Impl::Init(HWND hwnd) {
    window = hwnd;
    {
        std::lock_guard lock(mutex);
        live = hwnd;
    }
    RememberOpenWindow(this);
    SetFrameIcons(hwnd);
    CreateMenuBar();
    PrepareListViews(hwnd, self.Template());
    FillComboBoxes(hwnd, self.Template());
    self.UpdateData(false);
    // True: the dialog manager gives the focus to the first visible, enabled control with a tab
    // stop.
    return self.OnInitDialog() ? TRUE : FALSE;
}

bool Dialog::Impl::Command(WPARAM wParam, LPARAM lParam) {
    const int id = static_cast<int>(LOWORD(wParam));
    const int code = HIWORD(wParam);
    auto control = reinterpret_cast<HWND>(lParam);
    // A menu item chosen by mouse (code 0) or shortcut (code 1) comes without a control.
    if (!control && (code == 0 || code == 1) && MenuCommand(id)) {
        return true;
    }
    if (code == CBN_DROPDOWN) {
        auto it = dropDownHandlers.find(id);
        if (it != dropDownHandlers.end()) {
            auto handler = it->second;
            handler();
        }
        return true;
    }
    if (code != BN_CLICKED) {
        return false;
    }
    // Enter clicks a focused push button, whichever button the dialog manager took for the
    // default (a button focused by the mouse is not made the default); elsewhere in the window
    // it sends IDOK or the default button's id, which with enterEndsDialog off does nothing.
    HWND focusedButton = FocusedPushButton(window);
    const bool fromEnter = (id == IDOK || id == LOWORD(SendMessageW(window, DM_GETDEFID, 0, 0))) &&
                           (!control || GetFocus() != control);
    if (fromEnter && focusedButton) {
        SendMessageW(focusedButton, BM_CLICK, 0, 0);
        return true;
    }
    if (fromEnter && !enterEndsDialog) {
        return true;
    }
    // As the dialog manager does for Enter and Esc: the command goes out unless its control
    // exists and is disabled.
    if ((id == IDOK || id == IDCANCEL) && control && !IsWindowEnabled(control)) {
        MessageBeep(0);
        return true;
    }
    auto it = commands.find(id);
    if (it != commands.end()) {
        auto handler = it->second;
        handler();
    } else if (id == IDOK) {
        self.OnOK();
    } else if (id == IDCANCEL) {
        self.OnCancel();
    }
    return true;
}

void Dialog::Impl::Timer(int timerId) {
    if (timerHandler) {
        auto handler = timerHandler;
        handler(timerId);
    }
}

bool Dialog::Impl::SysCommand(WPARAM commandId) {
    const auto command = static_cast<unsigned>(commandId & 0xFFF0);
    if (std::find(windowMenu.begin(), windowMenu.end(), command) == windowMenu.end()) {
        return false;
    }
    self.OnSysCommand(static_cast<unsigned>(commandId));
    return true;
}

bool Dialog::Impl::EnqueueLocked(std::function<void()> entry) {
    queue.push_back(std::move(entry));
    if (!PostMessageW(live, kRunQueuedMessage, 0, 0)) {
        queue.pop_back();
        return false;
    }
    return true;
}

void Dialog::Impl::RunQueued() {
    std::function<void()> entry;
    {
        std::lock_guard lock(mutex);
        if (queue.empty()) {
            return;
        }
        entry = std::move(queue.front());
        queue.pop_front();
    }
    entry();
}

void Dialog::Impl::Destroyed() {
    self.OnDestroy();
    {
        std::lock_guard lock(mutex);
        live = nullptr;
        queue.clear();
    }
    ReleaseCallers(false);
    comboTips.clear();
    crossThreadBoxes.clear();
    lists.clear();
    ForgetOpenWindow(this);
    if (accelerators) {
        DestroyAcceleratorTable(accelerators);
        accelerators = nullptr;
    }
    if (modeless) {
        modeless = false;
        window = nullptr;
    }
}

void Dialog::Impl::ReleaseCallers(bool permanently) {
    {
        std::lock_guard lock(mutex);
        cancelled = cancelled || permanently;
        for (const auto& call : pending) {
            call->cancelled = true;
        }
        pending.clear();
    }
    released.notify_all();
}

bool Dialog::Impl::Begin(const std::shared_ptr<PendingCall>& call) {
    std::lock_guard lock(mutex);
    return !call->cancelled;
}

void Dialog::Impl::Finish(const std::shared_ptr<PendingCall>& call) {
    {
        std::lock_guard lock(mutex);
        call->done = true;
        pending.erase(std::remove(pending.begin(), pending.end(), call), pending.end());
    }
    released.notify_all();
}

}  // namespace win
