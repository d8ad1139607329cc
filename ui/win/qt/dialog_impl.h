#pragma once
// The Qt side of a Dialog: the window of the current run, and how calls from other threads reach
// it (see cross_thread_calls.h; CancelCrossThreadCalls or the end of the run releases the waiting
// callers).

#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/win/dialog.h"
#include "ui/win/dialog_core.h"
#include "ui/win/qt/dialog_window.h"

namespace win {

struct Dialog::Impl : Dialog::Core {
    explicit Impl(Dialog& dialog) : Core(dialog) {}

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

    // This is the thread that runs the open window; false while none is open. Holding `mutex`.
    bool OnLiveThreadLocked() const { return live && std::this_thread::get_id() == windowThread; }

    // The run, window thread only.
    std::unique_ptr<DialogWindow> window;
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
    if (OnLiveThreadLocked()) {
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
    if (OnLiveThreadLocked()) {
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
