// Dialogs without a modal run: a window made by Create lives beside the others until it is ended.

#include <QApplication>
#include <QPointer>
#include <QThread>

#include "ui/win/dialog.h"
#include "ui/win/dialog_impl.h"

namespace win {

bool Dialog::Create() {
    Impl& impl = *m_impl;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread() || impl.window) {
        return false;
    }
    // Not a child of another window, so that no other window's end can delete it under us.
    impl.window = std::make_unique<DialogWindow>(impl, m_template, nullptr);
    impl.result = -1;
    impl.ended = false;
    impl.modeless = true;
    {
        std::unique_lock lock(impl.mutex);
        impl.Reopen(lock);
        impl.live = impl.window.get();
        impl.windowThread = std::this_thread::get_id();
    }
    // EndDialog hides the window from inside a handler; it is destroyed once that handler is done.
    QPointer<DialogWindow> window = impl.window.get();
    QObject::connect(window, &QDialog::finished, window, [this, window] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, window] {
                // Skipped when the dialog and its window went first.
                if (window && m_impl->window.get() == window) {
                    DestroyWindow();
                }
            },
            Qt::QueuedConnection);
    });
    UpdateData(false);
    const bool focus = OnInitDialog();
    if (impl.ended || !impl.window) {
        return impl.window != nullptr;
    }
    impl.window->show();
    if (focus) {
        impl.window->FocusFirstControl();
    }
    return true;
}

void Dialog::DestroyWindow() {
    Impl& impl = *m_impl;
    if (!impl.modeless || !impl.window) {
        return;
    }
    OnDestroy();
    {
        std::lock_guard lock(impl.mutex);
        impl.live = nullptr;
    }
    impl.ReleaseCallers(false);
    impl.modeless = false;
    impl.window.reset();
}

}  // namespace win
