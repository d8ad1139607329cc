// The framework's keyboard and frame rules: Enter, Esc, the close box and the window menu.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "tests/win/test_dialog.h"

namespace wintest {
namespace {

using win::IDCANCEL;
using win::IDOK;

// Gives the control the keyboard focus in an active window, as a user's click would.
QWidget* Focus(win::Dialog& dlg, int id) {
    // The key goes to the first of the control's focus widgets. Focus arrives only after
    // activation is processed, hence the wait. On a timeout the expectation fails, but the widget
    // is still returned.
    QWidget* target = ControlOf(dlg, id).FocusWidgets().front();
    Window(dlg).activateWindow();
    target->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == target; }));
    return target;
}

// Each row names a template, whether Enter may end the dialog, the focused control and the key. It
// then gives the expected DoModal result and the counts of ID_BUTTON clicks, OnOK calls and
// OnCancel calls.
struct KeyCase {
    const char* name;
    const win::DialogTemplate* tpl;
    bool enterEndsDialog;
    int focusId;
    Qt::Key key;
    int result;  // kLeftOpen: the dialog stays open
    int buttonClicks;
    int oks;
    int cancels;
};

// Lets gtest print a failing case by its name instead of by the struct's bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class Keys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Keys, FollowTheFrameworkRules) {
    const KeyCase& c = GetParam();
    TestDialog dlg(*c.tpl);
    // The flag is set before the run, so it is in force from the first key.
    dlg.SetEnterEndsDialog(c.enterEndsDialog);
    int clicks = 0;
    dlg.OnCommand(ID_BUTTON, [&] { ++clicks; });
    int result = RunModal(dlg, [&] {
        QTest::keyClick(Focus(dlg, c.focusId), c.key);
        // Let a queued close or click settle before the helper ends a dialog left open.
        QTest::qWait(0);
    });
    // kLeftOpen here means that neither the key nor a queued reaction to it ended the dialog.
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(clicks, c.buttonClicks);
    EXPECT_EQ(dlg.oks, c.oks);
    EXPECT_EQ(dlg.cancels, c.cancels);
}

// Reading the table: on g_plain, which has no default push button, Enter in an edit or the
// multi-line edit still ends with IDOK. Enter on a focused push button clicks it and leaves the
// dialog open. With Enter not ending the dialog, only Esc still ends it, with IDCANCEL. The names
// also serve as the test names, so each must be unique.
INSTANTIATE_TEST_SUITE_P(
    Dialog, Keys,
    ::testing::Values(
        KeyCase{"EscInEdit", &g_everyKind, true, ID_EDIT, Qt::Key_Escape, IDCANCEL, 0, 0, 1},
        KeyCase{"EnterInEditClicksDefaultButton", &g_everyKind, true, ID_EDIT, Qt::Key_Return, IDOK, 0, 1, 0},
        KeyCase{"EnterInComboClicksDefaultButton", &g_everyKind, true, ID_COMBO, Qt::Key_Return, IDOK, 0, 1,
                0},
        KeyCase{"EnterInIpFieldClicksDefaultButton", &g_everyKind, true, ID_IP, Qt::Key_Enter, IDOK, 0, 1, 0},
        KeyCase{"EnterInEditWithoutDefaultButtonIsOK", &g_plain, true, ID_EDIT, Qt::Key_Return, IDOK, 0, 1,
                0},
        KeyCase{"EnterInMultiLineEditIsTheDialogs", &g_plain, true, ID_LOG, Qt::Key_Return, IDOK, 0, 1, 0},
        KeyCase{"EscInMultiLineEdit", &g_plain, true, ID_LOG, Qt::Key_Escape, IDCANCEL, 0, 0, 1},
        KeyCase{"EnterOnFocusedButtonClicksIt", &g_plain, true, ID_BUTTON, Qt::Key_Return, kLeftOpen, 1, 0,
                0},
        KeyCase{"EnterInEditWhenEnterDoesNotEnd", &g_plain, false, ID_EDIT, Qt::Key_Return, kLeftOpen, 0, 0,
                0},
        KeyCase{"EnterInLogWhenEnterDoesNotEnd", &g_plain, false, ID_LOG, Qt::Key_Return, kLeftOpen, 0, 0, 0},
        KeyCase{"EnterOnButtonWhenEnterDoesNotEnd", &g_plain, false, ID_BUTTON, Qt::Key_Return, kLeftOpen, 1,
                0, 0},
        KeyCase{"EscWhenEnterDoesNotEnd", &g_plain, false, ID_EDIT, Qt::Key_Escape, IDCANCEL, 0, 0, 1}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Ctrl+Enter inserts a line break, which GetText reports as "\r\n", and the dialog stays open.
TEST(Keys, CtrlEnterBreaksTheLineInAMultiLineEdit) {
    TestDialog dlg(g_plain);
    int result = RunModal(dlg, [&] {
        QWidget* log = Focus(dlg, ID_LOG);
        QTest::keyClicks(log, "ab");
        QTest::keyClick(log, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(log, "c");
        EXPECT_EQ(dlg.GetText(ID_LOG), "ab\r\nc");
    });
    EXPECT_EQ(result, kLeftOpen);
}

// IDOK is g_everyKind's default push button. While it is disabled, Enter in the edit neither ends
// the dialog nor calls OnOK.
TEST(Keys, EnterDoesNothingWhileTheDefaultButtonIsDisabled) {
    TestDialog dlg(g_everyKind);
    int result = RunModal(dlg, [&] {
        dlg.Enable(IDOK, false);
        QTest::keyClick(Focus(dlg, ID_EDIT), Qt::Key_Return);
    });
    EXPECT_EQ(result, kLeftOpen);
    EXPECT_EQ(dlg.oks, 0);
}

// Closing from the frame calls OnCancel once, and DoModal returns IDCANCEL.
TEST(Frame, CloseBoxIsCancel) {
    TestDialog dlg(g_plain);
    int result = RunModal(dlg, [&] { Window(dlg).close(); });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dlg.cancels, 1);
}

TEST(Frame, OnCancelMayKeepTheDialogOpen) {
    struct Stubborn : TestDialog {
        using TestDialog::TestDialog;
        // This override never calls the base OnCancel, so closing does not end the dialog;
        // RunModal ends it with kLeftOpen instead.
        void OnCancel() override { ++cancels; }
    } dlg(g_plain);
    int result = RunModal(dlg, [&] {
        Window(dlg).close();
        EXPECT_TRUE(dlg.IsOpen());
        EXPECT_TRUE(Window(dlg).isVisible());
    });
    EXPECT_EQ(result, kLeftOpen);
    EXPECT_EQ(dlg.cancels, 1);
}

// The items are added during OnInitDialog through onInit. The chooser polls every 10 ms for the
// active popup, records each item that is not a separator, and presses O. Only the chosen item's
// id reaches OnSysCommand, and the recorded texts keep their mnemonic markers.
TEST(Frame, WindowMenuItemsComeInOrderAndReachOnSysCommand) {
    TestDialog dlg(g_plain);
    dlg.onInit = [&] {
        dlg.AppendWindowMenuItem(0x10, "关于 测试(&A)...");
        dlg.AppendWindowMenuItem(0x20, "其他(&O)");
        return true;
    };
    QStringList shown;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            chooser.stop();
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator()) {
                    shown << action->text();
                }
            }
            QTest::keyClick(menu, Qt::Key_O);  // the second item's mnemonic
        }
    });
    RunModal(dlg, [&] {
        chooser.start(10);
        QWidget* background = &Window(dlg);
        // The context-menu event on the dialog's own background at (5, 5) opens the window menu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                background->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(background, &event);
    });
    EXPECT_EQ(shown, (QStringList{QStringLiteral("关于 测试(&A)..."), QStringLiteral("其他(&O)")}));
    EXPECT_EQ(dlg.sysCommands, (std::vector<unsigned>{0x20}));
}

}  // namespace
}  // namespace wintest
