#pragma once
// The toolkit side of a Dialog: its message map, the window of the current modal run, and the
// service of calls from other threads (see cross_thread_calls.h; CancelCrossThreadCalls or the
// end of the modal run releases the waiting callers).

#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/win/cross_thread_calls.h"
#include "ui/win/dialog.h"
#include "ui/win/dialog_window.h"

namespace win {

struct Dialog::Impl : CrossThreadCalls {
    explicit Impl(Dialog& dialog) : self(dialog) {}

    // Message map dispatch, window thread.
    void Command(int id);  // a click; Enter sends IDOK and Esc IDCANCEL when no handler claims them
    void Message(unsigned message, uintptr_t wParam, intptr_t lParam);
    void Timer(int timerId);
    void SysCommand(unsigned commandId);
    void DropDown(int id);

    // Runs fn(window) on the window thread and returns its result: directly there, from another
    // thread while the caller waits. `fallback` when no window is open or the call is cancelled.
    template <class R, class F>
    R Call(R fallback, F fn);
    template <class F>
    void Do(F fn) {
        Call(false, [fn](DialogWindow& window) mutable {
            fn(window);
            return true;
        });
    }
    // As Do, but a caller on another thread does not wait: fn runs later, in posting order.
    template <class F>
    void Queue(F fn);

    bool OnWindowThreadLocked() const { return live && std::this_thread::get_id() == windowThread; }

    Dialog& self;
    std::map<int, std::function<void()>> commands;
    std::map<unsigned, std::function<void(uintptr_t, intptr_t)>> messages;
    std::function<void(int)> timerHandler;
    std::map<int, std::function<void()>> dropDownHandlers;
    bool enterEndsDialog = true;

    // The modal run, window thread only.
    std::unique_ptr<DialogWindow> window;
    int result = -1;
    bool ended = false;
    bool modeless = false;  // made by Create: EndDialog destroys the window after the handler
    std::vector<QPointer<QMessageBox>> crossThreadBoxes;  // boxes open for callers on other threads

    // Shared with other threads, guarded by `mutex`.
    DialogWindow* live = nullptr;  // the window while it can serve calls
    std::thread::id windowThread;
};

template <class R, class F>
R Dialog::Impl::Call(R fallback, F fn) {
    std::unique_lock lock(mutex);
    if (!live) {
        return fallback;
    }
    if (std::this_thread::get_id() == windowThread) {
        lock.unlock();
        return fn(*window);
    }
    return CallLocked(
        lock, fallback,
        [this](std::function<void()> job) {
            QMetaObject::invokeMethod(live, std::move(job), Qt::QueuedConnection);
            return true;
        },
        [this, fn]() mutable { return fn(*window); });
}

template <class F>
void Dialog::Impl::Queue(F fn) {
    std::unique_lock lock(mutex);
    if (!live) {
        return;
    }
    if (std::this_thread::get_id() == windowThread) {
        lock.unlock();
        fn(*window);
        return;
    }
    if (!cancelled) {
        QMetaObject::invokeMethod(
            live, [this, fn]() mutable { fn(*window); }, Qt::QueuedConnection);
    }
}

}  // namespace win
