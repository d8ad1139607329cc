#pragma once
// The toolkit side of a Dialog: its message map, the window of the current modal run, and the
// service of calls from other threads.
//
// A call from another thread is posted to the window and carried out there while the caller
// waits on a condition variable for "done or cancelled". Cancelling (CancelCrossThreadCalls, or
// the end of the modal run) releases every waiting caller at once; a posted call that was
// cancelled before it ran is skipped, so nothing runs on the window thread on behalf of a caller
// that has already gone.

#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/win/dialog.h"
#include "ui/win/dialog_window.h"

namespace win {

struct Dialog::Impl {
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

    // Releases every waiting caller; with `permanently`, later callers return at once too.
    void ReleaseCallers(bool permanently);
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
    struct PendingCall {
        bool done = false;
        bool cancelled = false;
    };
    std::mutex mutex;
    std::condition_variable released;
    DialogWindow* live = nullptr;  // the window while it can serve calls
    std::thread::id windowThread;
    // Set by a permanent cancel; the next modal run clears it once `waiting` is 0, so callers
    // released by that cancel never see it cleared and a second run serves calls again.
    bool cancelled = false;
    unsigned waiting = 0;  // callers on other threads waiting in Call
    std::vector<std::shared_ptr<PendingCall>> pending;

private:
    bool Begin(const std::shared_ptr<PendingCall>& call);
    void Finish(const std::shared_ptr<PendingCall>& call);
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
    if (cancelled) {
        return fallback;
    }
    auto call = std::make_shared<PendingCall>();
    // The result lives with the posted call, which may still run after a cancelled caller left.
    auto result = std::make_shared<R>(fallback);
    pending.push_back(call);
    QMetaObject::invokeMethod(
        live,
        [this, call, result, fn]() mutable {
            if (Begin(call)) {
                *result = fn(*window);
                Finish(call);
            }
        },
        Qt::QueuedConnection);
    ++waiting;
    released.wait(lock, [&] { return call->done || call->cancelled; });
    if (--waiting == 0) {
        released.notify_all();  // a modal run starting may wait for the last released caller
    }
    return call->done ? *result : fallback;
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
