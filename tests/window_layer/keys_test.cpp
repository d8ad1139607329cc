// The framework's keyboard and frame rules on every backend: Enter, Esc, Ctrl+Enter in a
// multi-line edit, a disabled default button and the close box.

#include <gtest/gtest.h>

#include "tests/support/window_driver.h"
#include "tests/window_layer/test_dialog.h"

namespace wintest {
namespace {

using Driver = testing_support::WindowDriver;
using Key = Driver::Key;
using win::IDCANCEL;
using win::IDOK;
// Cases that expect this result assert that the key did not end the dialog, so the run was ended
// from outside once the body returned.
constexpr int kLeftOpen = Driver::kEndedByDriver;

// One table row: the template, the Enter setting, the focused control and the key, then the
// expected DoModal result and how often the ID_BUTTON handler, OnOK and OnCancel ran.
struct KeyCase {
    const char* name;
    const win::DialogTemplate* tpl;
    bool enterEndsDialog;
    int focusId;
    Key key;
    // oks and cancels are compared with TestDialog's own counters of the same names.
    int result;  // kLeftOpen: the dialog stays open
    int buttonClicks;
    int oks;
    int cancels;
};

// gtest uses this overload to print a parameter, so a failing case shows its name and not raw
// bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class Keys : public ::testing::TestWithParam<KeyCase> {};

// Each case gives the focused control the key and then compares the run's result and the three
// counters. For example, EnterOnFocusedButtonClicksIt expects kLeftOpen with one click and no OK:
// Enter on a focused button clicks that button and not the default one. The EnterDoesNotEnd cases
// show that with SetEnterEndsDialog(false), Enter in an edit or the log does nothing, while Esc
// still cancels.
TEST_P(Keys, FollowTheFrameworkRules) {
    const KeyCase& c = GetParam();
    TestDialog dlg(*c.tpl);
    dlg.SetEnterEndsDialog(c.enterEndsDialog);
    int clicks = 0;
    // This is registered before Run, so a click made while the dialog is open reaches the counter.
    dlg.OnCommand(ID_BUTTON, [&] { ++clicks; });
    Driver driver(dlg);
    // The body runs inside the modal loop after init, so Focus and Press act on live controls.
    int result = driver.Run([&] {
        driver.Focus(c.focusId);
        driver.Press(c.key);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(clicks, c.buttonClicks);
    EXPECT_EQ(dlg.oks, c.oks);
    EXPECT_EQ(dlg.cancels, c.cancels);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Dialog, Keys,
    ::testing::Values(
        KeyCase{"EscInEdit", &g_everyKind, true, ID_EDIT, Key::Escape, IDCANCEL, 0, 0, 1},
        KeyCase{"EnterInEditClicksDefaultButton", &g_everyKind, true, ID_EDIT, Key::Enter, IDOK, 0, 1, 0},
        KeyCase{"EnterInComboClicksDefaultButton", &g_everyKind, true, ID_COMBO, Key::Enter, IDOK, 0, 1, 0},
        KeyCase{"EnterInIpFieldClicksDefaultButton", &g_everyKind, true, ID_IP, Key::KeypadEnter, IDOK, 0, 1, 0},
        KeyCase{"EnterInEditWithoutDefaultButtonIsOK", &g_plain, true, ID_EDIT, Key::Enter, IDOK, 0, 1, 0},
        KeyCase{"EnterInMultiLineEditIsTheDialogs", &g_plain, true, ID_LOG, Key::Enter, IDOK, 0, 1, 0},
        KeyCase{"EscInMultiLineEdit", &g_plain, true, ID_LOG, Key::Escape, IDCANCEL, 0, 0, 1},
        KeyCase{"EnterOnFocusedButtonClicksIt", &g_plain, true, ID_BUTTON, Key::Enter, kLeftOpen, 1, 0, 0},
        KeyCase{"EnterInEditWhenEnterDoesNotEnd", &g_plain, false, ID_EDIT, Key::Enter, kLeftOpen, 0, 0, 0},
        KeyCase{"EnterInLogWhenEnterDoesNotEnd", &g_plain, false, ID_LOG, Key::Enter, kLeftOpen, 0, 0, 0},
        KeyCase{"EnterOnButtonWhenEnterDoesNotEnd", &g_plain, false, ID_BUTTON, Key::Enter, kLeftOpen, 1, 0, 0},
        KeyCase{"EscWhenEnterDoesNotEnd", &g_plain, false, ID_EDIT, Key::Escape, IDCANCEL, 0, 0, 1}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(Keys, CtrlEnterBreaksTheLineInAMultiLineEdit) {
    TestDialog dlg(g_plain);
    Driver driver(dlg);
    int result = driver.Run([&] {
        driver.Focus(ID_LOG);
        driver.Type("ab");
        // The true argument adds Ctrl. The expected text "ab\r\nc" shows that the break is read
        // back as CR LF and that the dialog stays open.
        driver.Press(Key::Enter, true);
        driver.Type("c");
        // The check is made inside the body because the controls' text can only be read while the
        // window exists.
        EXPECT_EQ(dlg.GetText(ID_LOG), "ab\r\nc");
    });
    EXPECT_EQ(result, kLeftOpen);
}

TEST(Keys, EnterDoesNothingWhileTheDefaultButtonIsDisabled) {
    TestDialog dlg(g_everyKind);
    Driver driver(dlg);
    int result = driver.Run([&] {
        // Disabling OK after init means that Enter in the edit finds the default button disabled
        // and neither ends the dialog nor calls OnOK.
        dlg.Enable(IDOK, false);
        driver.Focus(ID_EDIT);
        driver.Press(Key::Enter);
    });
    EXPECT_EQ(result, kLeftOpen);
    EXPECT_EQ(dlg.oks, 0);
}

TEST(Frame, CloseBoxIsCancel) {
    TestDialog dlg(g_plain);
    Driver driver(dlg);
    // The close box is handled as Cancel: DoModal returns IDCANCEL and OnCancel runs once.
    int result = driver.Run([&] { driver.CloseBox(dlg); });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dlg.cancels, 1);
}

TEST(Frame, OnCancelMayKeepTheDialogOpen) {
    // This OnCancel override only counts and never ends the dialog, so the close box must leave
    // the window open and shown.
    struct Stubborn : TestDialog {
        using TestDialog::TestDialog;
        void OnCancel() override { ++cancels; }
    } dlg(g_plain);
    Driver driver(dlg);
    int result = driver.Run([&] {
        driver.CloseBox(dlg);
        // Pumping for 20 ms gives a deferred close time to happen before the dialog is checked.
        driver.PumpFor(std::chrono::milliseconds(20));
        EXPECT_TRUE(dlg.IsOpen());
        EXPECT_TRUE(Driver::Shown(dlg));
    });
    EXPECT_EQ(result, kLeftOpen);
    EXPECT_EQ(dlg.cancels, 1);
}

}  // namespace
}  // namespace wintest
