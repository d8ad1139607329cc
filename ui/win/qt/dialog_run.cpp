// The runs of a Dialog's Qt window, modal and modeless, and how calls from other threads reach
// it: through the window's event queue, which nested event loops serve as well.

#include <QApplication>
#include <QPointer>
#include <QThread>

#include "ui/win/dialog_native.h"
#include "ui/win/qt/dialog_impl.h"

namespace win {

namespace {

// The window is created and open for calls from now on (window thread).
void Open(Dialog::Impl& impl, DialogWindow* owner) {
    impl.window = std::make_unique<DialogWindow>(impl, impl.self.Template(), owner);
    std::unique_lock lock(impl.mutex);
    impl.Reopen(lock);
    impl.live = impl.window.get();
    impl.windowThread = std::this_thread::get_id();
}

// The window serves no more calls, and whoever waits for one goes.
void Close(Dialog::Impl& impl) {
    {
        std::lock_guard lock(impl.mutex);
        impl.live = nullptr;
    }
    impl.ReleaseCallers(false);
}

}  // namespace

namespace native {

bool OnWindowThread() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

bool ApplicationExists() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

bool Run(Dialog::Impl& impl, std::function<void()> job) {
    return impl.Call(false, [job = std::move(job)](DialogWindow&) {
        job();
        return true;
    });
}

void Queue(Dialog::Impl& impl, std::function<void()> job) {
    impl.Queue([job = std::move(job)](DialogWindow&) { job(); });
}

void Post(Dialog::Impl& impl, unsigned message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard lock(impl.mutex);
    if (impl.live && (!impl.cancelled || impl.OnLiveThreadLocked())) {
        DialogWindow::Post(impl.live, message, wParam, lParam);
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
    Open(impl, owner ? owner->window.get() : nullptr);
    impl.self.UpdateData(false);
    if (impl.InitDialog()) {
        impl.window->FocusFirstControl();
    }
    if (!impl.ended) {
        impl.window->exec();
    }
    impl.Destroying();
    Close(impl);
    impl.window.reset();
    return impl.result;
}

bool OpenModeless(Dialog::Impl& impl) {
    // Not a child of another window, so that no other window's end can delete it under us.
    Open(impl, nullptr);
    impl.modeless = true;
    // EndDialog hides the window from inside a handler; it is destroyed once that handler is done.
    QPointer<DialogWindow> window = impl.window.get();
    QObject::connect(window, &QDialog::finished, window, [&impl, window] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&impl, window] {
                // Skipped when the dialog and its window went first.
                if (window && impl.window.get() == window) {
                    DestroyModeless(impl);
                }
            },
            Qt::QueuedConnection);
    });
    impl.self.UpdateData(false);
    const bool focus = impl.InitDialog();
    if (impl.ended || !impl.window) {
        return impl.window != nullptr;
    }
    impl.window->show();
    if (focus) {
        impl.window->FocusFirstControl();
    }
    return true;
}

void EndRun(Dialog::Impl& impl, int result) {
    impl.window->done(result);
}

void DestroyModeless(Dialog::Impl& impl) {
    if (!impl.modeless || !impl.window) {
        return;
    }
    impl.Destroying();
    Close(impl);
    impl.modeless = false;
    impl.window.reset();
}

}  // namespace native

}  // namespace win
