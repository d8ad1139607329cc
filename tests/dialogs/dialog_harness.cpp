/*
 * Drives the Qt-backed win::Dialog wrappers from tests. RunModal queues the test steps to run
 * inside the dialog's modal loop, and ends the dialog with IDCANCEL if the steps did not. The
 * other helpers find a control's widget by id in the live window and send it real mouse and key
 * events through QTest, so every lookup works only during a modal run, while impl()->window is
 * set. HasKind and TabOrder let layout tests check a control's widget type and its focus chain.
 * BoxRecorder swaps in a message box presenter that records each request, and on destruction
 * installs one that fails the test on any box.
 */
#include "tests/dialogs/dialog_harness.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/win/qt/ip_address_edit.h"
#include "ui/win/qt/list_view.h"

namespace ui_test {

int RunModal(win::Dialog& dlg, const std::function<void()>& steps) {
    // The timer belongs to a local object, so a run that never starts leaves no step behind.
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        // The steps run on the first turn of DoModal's event loop. Ending the dialog afterwards
        // keeps a test that forgets to close it from hanging, and the caller receives DoModal's
        // result.
        steps();
        if (!dlg.impl()->ended) {
            dlg.EndDialog(win::IDCANCEL);
        }
    });
    return dlg.DoModal();
}

win::DialogWindow& WindowOf(win::Dialog& dlg) {
    // Reports a failure when called outside the modal run, where impl()->window is empty.
    EXPECT_TRUE(dlg.impl()->window) << "the dialog is not in its modal run";
    return *dlg.impl()->window;
}

const win::Control& ControlOf(win::Dialog& dlg, int id) {
    const win::Control* control = WindowOf(dlg).Find(id);
    if (!control) {
        ADD_FAILURE() << "no control " << id;
        // A missing id returns one shared placeholder with a null widget, so callers still receive
        // a reference; the test is already marked failed.
        static const win::Control none{0, win::Kind::Label, 0, nullptr};
        return none;
    }
    return *control;
}

QWidget* WidgetOf(win::Dialog& dlg, int id) {
    return ControlOf(dlg, id).widget;
}

// Maps a control kind onto Qt widgets. The default flag separates DefPushButton from PushButton,
// only an editable QComboBox counts as ComboBox, and a pixmap separates Icon from Label. A
// non-editable QComboBox therefore matches no kind.
bool HasKind(const QWidget* widget, win::Kind kind) {
    switch (kind) {
        case win::Kind::PushButton: {
            auto* button = qobject_cast<const QPushButton*>(widget);
            return button && !button->isDefault();
        }
        case win::Kind::DefPushButton: {
            auto* button = qobject_cast<const QPushButton*>(widget);
            return button && button->isDefault();
        }
        case win::Kind::CheckBox:
            return qobject_cast<const QCheckBox*>(widget);
        case win::Kind::Edit:
            return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
        case win::Kind::ComboBox: {
            auto* combo = qobject_cast<const QComboBox*>(widget);
            return combo && combo->isEditable();
        }
        case win::Kind::GroupBox:
            return qobject_cast<const QGroupBox*>(widget);
        case win::Kind::Label: {
            auto* label = qobject_cast<const QLabel*>(widget);
            return label && label->pixmap().isNull();
        }
        case win::Kind::Icon: {
            auto* label = qobject_cast<const QLabel*>(widget);
            return label && !label->pixmap().isNull();
        }
        case win::Kind::ProgressBar:
            return qobject_cast<const QProgressBar*>(widget);
        case win::Kind::IpAddress:
            return dynamic_cast<const win::IpAddressEdit*>(widget);
        case win::Kind::ListView:
            return dynamic_cast<const win::ListView*>(widget);
    }
    return false;
}

std::string TextOf(const win::Control& control) {
    return win::ControlText(control).toStdString();
}

// Only combo boxes have items; any other control gives an empty list.
std::vector<std::string> ItemsOf(const win::Control& control) {
    std::vector<std::string> items;
    if (auto* combo = qobject_cast<QComboBox*>(control.widget)) {
        for (int i = 0; i < combo->count(); ++i) {
            items.push_back(combo->itemText(i).toStdString());
        }
    }
    return items;
}

namespace {

// Maps the focused widget back to a control id, also when focus sits on a child inside a composite
// control. Returns 0 when no control holds focus.
int IdOfFocus(win::DialogWindow& window) {
    QWidget* focus = window.focusWidget();
    for (const win::Control& control : window.Controls()) {
        if (focus && (control.widget == focus || control.widget->isAncestorOf(focus))) {
            return control.id;
        }
    }
    return 0;
}

}  // namespace

// Tabs from the first control until focus wraps back to it. Consecutive stops on the same control
// are recorded once, so a control whose children take several tabs appears a single time. The
// 500-step bound ends the walk if focus never returns.
std::vector<int> TabOrder(win::Dialog& dlg) {
    win::DialogWindow& window = WindowOf(dlg);
    window.FocusFirstControl();
    QWidget* first = window.focusWidget();
    std::vector<int> order;
    for (int step = 0; step < 500 && window.focusWidget(); ++step) {
        int id = IdOfFocus(window);
        if (order.empty() || order.back() != id) {
            order.push_back(id);
        }
        // The Tab goes to the focused widget, so it follows the same focus chain a user's key
        // would.
        QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
        if (window.focusWidget() == first) {
            break;
        }
    }
    return order;
}

void Click(win::Dialog& dlg, int id) {
    auto* button = qobject_cast<QAbstractButton*>(WidgetOf(dlg, id));
    ASSERT_NE(button, nullptr) << "control " << id << " is no button";
    QTest::mouseClick(button, Qt::LeftButton);
}

// Focusing first makes the key events reach this widget. The text arrives as key presses, through
// the widget's own input handling, rather than being set directly.
void Type(win::Dialog& dlg, int id, const std::string& text) {
    QWidget* widget = WidgetOf(dlg, id);
    widget->setFocus();
    QTest::keyClicks(widget, QString::fromStdString(text));
}

void PressKey(win::Dialog& dlg, int key) {
    win::DialogWindow& window = WindowOf(dlg);
    // With nothing focused, the key goes to the window itself, so Esc still reaches the dialog.
    QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
    QTest::keyClick(target, Qt::Key(key));
}

BoxRecorder::BoxRecorder() {
    // Records each request and answers with its default, so code waiting on a reply goes on
    // without a real box.
    win::SetMessageBoxPresenter([this](const win::MessageBoxRequest& request) {
        boxes.push_back(request);
        return request.defaultAnswer;
    });
}

// Installs the failing presenter rather than restoring an earlier one, so any box shown after the
// recorder is gone fails the test.
BoxRecorder::~BoxRecorder() {
    FailOnMessageBox();
}

void FailOnMessageBox() {
    // Each box shown while this presenter is installed fails the test, naming its text and
    // caption. It still returns the default answer so the code under test can continue.
    win::SetMessageBoxPresenter([](const win::MessageBoxRequest& request) {
        ADD_FAILURE() << "unexpected message box \"" << request.text << "\" / \"" << request.caption << "\"";
        return request.defaultAnswer;
    });
}

}  // namespace ui_test
