#pragma once
// Helpers for the tests that look at the Qt widgets behind a dialog: the window and widgets of
// its current run, and waits that serve Qt's events.

#include <functional>

#include "tests/window_layer/test_dialog.h"
#include "ui/win/qt/dialog_impl.h"

namespace wintest {

win::DialogWindow& Window(win::Dialog& dlg);
const win::Control& ControlOf(win::Dialog& dlg, int id);
template <class T>
T* Widget(win::Dialog& dlg, int id) {
    return dynamic_cast<T*>(ControlOf(dlg, id).widget);
}

// Runs the dialog modally with `body` called inside its modal loop, and returns DoModal's
// result. A dialog that body leaves open is ended with kLeftOpen.
inline constexpr int kLeftOpen = 99;
int RunModal(win::Dialog& dlg, std::function<void()> body);

// Processes events until the condition holds, for at most 5 s.
bool WaitFor(const std::function<bool()>& condition);

// Runs fn on a thread of its own and returns when it is done, serving the window thread's
// events meanwhile, since fn's calls wait for the window thread.
void RunOnWorker(const std::function<void()>& fn);

}  // namespace wintest
