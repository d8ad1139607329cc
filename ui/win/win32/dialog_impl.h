#pragma once
// The Win32 side of a Dialog: the window of the current run (run by the system's dialog manager),
// and how calls from other threads reach it.
//
// Work for the window thread (a call from another thread, a posted message, a timer to arm) goes
// into one queue, in order, and one private message per entry wakes the window to run the front
// entry; nested modal loops (message boxes, owned dialogs) dispatch those messages too. Callers
// from other threads are served as cross_thread_calls.h says; CancelCrossThreadCalls or the end
// of the modal run releases them.

#include "ui/win/win32/win32_api.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/win/dialog.h"
#include "ui/win/dialog_core.h"

namespace win {

// Wakes the window to run the front entry of its queue.
inline constexpr UINT kRunQueuedMessage = WM_APP + 0x3F00;
// Destroys a window made by Create once the handler that ended it has returned.
inline constexpr UINT kDestroyModelessMessage = WM_APP + 0x3F01;

// The thread that constructed the Application, 0 before.
DWORD WindowThreadId();

// Gives the list views of a new window their report-view settings (dialog_list.cpp).
void PrepareListViews(HWND dialog, const DialogTemplate& tpl);

struct Dialog::Impl : Dialog::Core {
    explicit Impl(Dialog& dialog) : Core(dialog) {}

    // The dialog procedure's work, window thread.
    INT_PTR Init(HWND window);
    bool CommandMessage(WPARAM wParam, LPARAM lParam);
    bool WindowMenuCommand(WPARAM commandId);  // false for a command the menu's own items send
    void RunQueued();
    void Destroyed();
    INT_PTR Notify(const NMHDR& header);

    // The template's menu bar and its shortcuts (dialog_menu.cpp).
    void CreateMenuBar();
    // A command of an enabled menu item, by mouse or shortcut; false when `id` is no menu item.
    bool MenuCommand(int id);
    // The shortcuts of the dialog, and IsDialogMessage for a window made by Create: the dialog
    // manager's loops, which know only their own window, pass every message through this hook.
    static LRESULT CALLBACK MessageFilter(int code, WPARAM wParam, LPARAM lParam);

    // Runs fn(window) on the window thread and returns its result: directly there, from another
    // thread while the caller waits. `fallback` when no window is open or the call is cancelled.
    template <class R, class F>
    R Call(R fallback, F fn);
    template <class F>
    void Do(F fn) {
        Call(false, [fn](HWND window) mutable {
            fn(window);
            return true;
        });
    }
    // As Do, but a caller on another thread does not wait: fn runs later, in posting order.
    template <class F>
    void Queue(F fn);
    // Adds an entry and wakes the window for it; false when the window cannot take it.
    bool EnqueueLocked(std::function<void()> entry);

    std::vector<unsigned> windowMenu;  // command ids appended to the system menu

    // The run, window thread only.
    HWND window = nullptr;
    std::vector<HWND> crossThreadBoxes;  // boxes open for callers on other threads
    std::map<int, std::shared_ptr<class ComboTips>> comboTips;
    HACCEL accelerators = nullptr;
    // The rows of the list views, which show them as virtual report views.
    struct ListData {
        std::deque<std::vector<std::string>> rows;
        int limit = 0;
        std::string separator = "\t";
        std::wstring cell;  // the text handed to the view last
    };
    std::map<int, ListData> lists;

    // Shared with other threads, guarded by `mutex`.
    HWND live = nullptr;  // the window while it can serve calls
    std::deque<std::function<void()>> queue;
};

template <class R, class F>
R Dialog::Impl::Call(R fallback, F fn) {
    std::unique_lock lock(mutex);
    if (!live) {
        return fallback;
    }
    if (GetCurrentThreadId() == WindowThreadId()) {
        lock.unlock();
        return fn(window);
    }
    return CallLocked(
        lock, fallback, [this](std::function<void()> job) { return EnqueueLocked(std::move(job)); },
        [this, fn]() mutable { return fn(window); });
}

template <class F>
void Dialog::Impl::Queue(F fn) {
    std::unique_lock lock(mutex);
    if (!live) {
        return;
    }
    if (GetCurrentThreadId() == WindowThreadId()) {
        lock.unlock();
        fn(window);
        return;
    }
    if (!cancelled) {
        EnqueueLocked([this, fn]() mutable { fn(window); });
    }
}

// The windows the message filter serves: each from its creation to its destruction
// (dialog_menu.cpp).
void RememberOpenWindow(Dialog::Impl* impl);
void ForgetOpenWindow(Dialog::Impl* impl);

}  // namespace win
