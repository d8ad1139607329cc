#pragma once
// Runs the real dialogs offscreen and reads their widgets: the modal run with steps inside it,
// controls by id, the tab order as the Tab key walks it, and message boxes answered at once.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/win/dialog.h"
#include "ui/win/qt/dialog_impl.h"

namespace ui_test {

// Runs `dlg` modally and calls `steps` inside the run, once the window is initialised. A dialog
// that the steps have not ended is cancelled. Returns what DoModal returns.
int RunModal(win::Dialog& dlg, const std::function<void()>& steps);

win::DialogWindow& WindowOf(win::Dialog& dlg);
const win::Control& ControlOf(win::Dialog& dlg, int id);  // the first control with the id
QWidget* WidgetOf(win::Dialog& dlg, int id);

// The widget class that stands for each kind of control.
bool HasKind(const QWidget* widget, win::Kind kind);
std::string TextOf(const win::Control& control);
std::vector<std::string> ItemsOf(const win::Control& control);

// The ids of the controls that Tab visits from the first tab stop until it comes round again;
// the four fields of an IP address control count as one visit.
std::vector<int> TabOrder(win::Dialog& dlg);

void Click(win::Dialog& dlg, int id);
void Type(win::Dialog& dlg, int id, const std::string& text);
void PressKey(win::Dialog& dlg, int key);  // to the widget that has the focus

// Records the message boxes shown while it lives; each counts as answered OK at once. Outside
// such a scope a box fails the running test.
class BoxRecorder {
public:
    BoxRecorder();
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<win::MessageBoxRequest> boxes;
};

// The presenter for tests outside a BoxRecorder.
void FailOnMessageBox();

}  // namespace ui_test
