#include "ui/win/message_box.h"

#include <mutex>

#include "ui/win/dialog_native.h"

namespace win {

namespace {

// Installed from a test's thread while boxes may be asked for on others.
std::mutex g_presenterMutex;
MessageBoxPresenter g_presenter;

}  // namespace

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
    std::lock_guard lock(g_presenterMutex);
    g_presenter = std::move(presenter);
}

Answer PresentMessageBox(const MessageBoxRequest& request, Dialog::Impl* owner, bool tracked) {
    MessageBoxPresenter presenter;
    {
        std::lock_guard lock(g_presenterMutex);
        presenter = g_presenter;
    }
    if (presenter) {
        return presenter(request);
    }
    return native::ShowMessageBox(request, owner, tracked);
}

}  // namespace win
