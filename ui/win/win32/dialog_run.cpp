// The runs of a Dialog on the system's dialog manager, modal and modeless: the dialog procedure,
// the keyboard rules that differ from the manager's own, and the queue of work that other threads
// hand to the window.

#include <algorithm>

#include "ui/win/dialog_native.h"
#include "ui/win/win32/combo_tips.h"
#include "ui/win/win32/controls.h"
#include "ui/win/win32/dialog_impl.h"
#include "ui/win/win32/memory_template.h"
#include "ui/win/win32/wide_text.h"
#include "window/resource.h"

namespace win {

namespace {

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
            return impl->CommandMessage(wParam, lParam);
        case WM_TIMER:
            impl->Timer(static_cast<int>(wParam));
            return TRUE;
        case WM_SYSCOMMAND:
            return impl->WindowMenuCommand(wParam);
        case DM_GETDEFID:
            // Off: Enter clicks a focused push button and nothing else; see Command.
            return impl->enterEndsDialog ? FALSE : Result(window, 0);
        case WM_NOTIFY:
            return impl->Notify(*reinterpret_cast<const NMHDR*>(lParam));
        case kRunQueuedMessage:
            impl->RunQueued();
            return TRUE;
        case kDestroyModelessMessage:
            native::DestroyModeless(*impl);
            return TRUE;
        case WM_DESTROY:
            impl->Destroyed();
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

namespace native {

bool OnWindowThread() {
    return ApplicationExists() && GetCurrentThreadId() == WindowThreadId();
}

bool ApplicationExists() {
    return WindowThreadId() != 0;
}

bool Run(Dialog::Impl& impl, std::function<void()> job) {
    return impl.Call(false, [job = std::move(job)](HWND) {
        job();
        return true;
    });
}

void Queue(Dialog::Impl& impl, std::function<void()> job) {
    impl.Queue([job = std::move(job)](HWND) { job(); });
}

void Post(Dialog::Impl& impl, unsigned message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard lock(impl.mutex);
    if (impl.live && (!impl.cancelled || GetCurrentThreadId() == WindowThreadId())) {
        Dialog::Impl* target = &impl;
        impl.EnqueueLocked([target, message, wParam, lParam] { target->Message(message, wParam, lParam); });
    }
}

bool IsLive(Dialog::Impl& impl) {
    std::lock_guard lock(impl.mutex);
    return impl.live != nullptr;
}

bool HasWindow(const Dialog::Impl& impl) {
    return impl.window != nullptr;
}

int RunModal(Dialog::Impl& impl, Dialog::Impl* owner) {
    const MemoryTemplate memory(impl.self.Template(), IDR_MAINFRAME);
    INT_PTR run =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), memory.Get(), owner ? owner->window : nullptr,
                                DialogProc, reinterpret_cast<LPARAM>(&impl));
    impl.window = nullptr;
    return run == -1 ? -1 : impl.result;
}

bool OpenModeless(Dialog::Impl& impl) {
    const MemoryTemplate memory(impl.self.Template(), IDR_MAINFRAME);
    impl.modeless = true;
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

void EndRun(Dialog::Impl& impl, int result) {
    if (impl.modeless) {
        ShowWindow(impl.window, SW_HIDE);
        PostMessageW(impl.window, kDestroyModelessMessage, 0, 0);
    } else {
        ::EndDialog(impl.window, result);
    }
}

void DestroyModeless(Dialog::Impl& impl) {
    if (impl.modeless && impl.window) {
        ::DestroyWindow(impl.window);
    }
}

}  // namespace native

INT_PTR Dialog::Impl::Init(HWND hwnd) {
    window = hwnd;
    {
        std::unique_lock lock(mutex);
        Reopen(lock);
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
    return InitDialog() ? TRUE : FALSE;
}

bool Dialog::Impl::CommandMessage(WPARAM wParam, LPARAM lParam) {
    const int id = static_cast<int>(LOWORD(wParam));
    const int code = HIWORD(wParam);
    auto control = reinterpret_cast<HWND>(lParam);
    // A menu item chosen by mouse (code 0) or shortcut (code 1) comes without a control.
    if (!control && (code == 0 || code == 1) && MenuCommand(id)) {
        return true;
    }
    if (code == CBN_DROPDOWN) {
        DropDown(id);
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
    Command(id);
    return true;
}

bool Dialog::Impl::WindowMenuCommand(WPARAM commandId) {
    const auto command = static_cast<unsigned>(commandId & 0xFFF0);
    if (std::find(windowMenu.begin(), windowMenu.end(), command) == windowMenu.end()) {
        return false;
    }
    SysCommand(static_cast<unsigned>(commandId));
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
    Destroying();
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

}  // namespace win
