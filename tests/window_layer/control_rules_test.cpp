// The controls on every backend: each kind as the template makes it, and the per-kind rules of
// the IP address control, the combo box and the multi-line edit, driven as a user does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/window_driver.h"
#include "tests/window_layer/test_dialog.h"

namespace wintest {
namespace {

using Driver = testing_support::WindowDriver;
using Key = Driver::Key;
using win::IpAddress;

// Each test gets its own dialog built from the g_everyKind template, and a driver that runs it and
// plays user input into it.
class ControlRules : public ::testing::Test {
protected:
    TestDialog dlg{g_everyKind};
    Driver driver{dlg};
};

// One row of the expected state of a control just after the dialog is created; rows for controls
// that are not combo boxes leave items empty.
struct ControlCase {
    int id;
    const char* text;
    std::vector<std::string> items;  // of a combo box, in the order shown
    bool visible;
    bool enabled;
};

TEST_F(ControlRules, EveryKindIsCreatedWithItsTextListAndState) {
    // clang-format off
    const ControlCase cases[] = {
        {ID_BUTTON, "按钮", {}, true, true},
        {win::IDOK, "确定", {}, true, true},
        {ID_CHECK, "复选", {}, true, true},
        {ID_EDIT, "初始", {}, true, true},
        {ID_PASSWORD, "", {}, true, true},
        {ID_LOG, "", {}, true, true},
        {ID_STATUS, "", {}, true, true},
        {ID_COMBO, "", {"COM2", "COM1", "COM10"}, true, true},
        {ID_SORTED, "", {"a", "b", "C"}, true, true},
        {ID_PROGRESS, "", {}, true, true},
        {ID_IP, "0.0.0.0", {}, true, true},
        {ID_HIDDEN_BUTTON, "隐藏", {}, false, false},
        {ID_HIDDEN_EDIT, "", {}, false, false},
        {ID_LITERAL, "A&&B", {}, true, true},
    };
    // clang-format on
    driver.Run([&] {
        // Every row is checked for text, visibility, enabled state and combo items; SCOPED_TRACE
        // tags any failure with the row's id.
        for (const ControlCase& c : cases) {
            SCOPED_TRACE(c.id);
            EXPECT_EQ(dlg.GetText(c.id), c.text);
            EXPECT_EQ(dlg.IsVisible(c.id), c.visible);
            EXPECT_EQ(dlg.IsEnabled(c.id), c.enabled);
            // Compared for every control, so the rows that are not combo boxes expect an empty
            // list here.
            EXPECT_EQ(driver.ComboItems(c.id), c.items);
            // Only a filled list has a selection to check: it must start with no entry chosen,
            // reported as -1.
            if (!c.items.empty()) {
                EXPECT_EQ(dlg.GetCurSel(c.id), -1);
            }
        }
        // The framework's initial focus: the first visible, enabled tab stop.
        EXPECT_TRUE(driver.HasFocus(ID_BUTTON));
    });
}

TEST_F(ControlRules, IpAddressSetAndGetFirstOctetFirst) {
    driver.Run([&] {
        dlg.SetAddress(ID_IP, IpAddress{192, 168, 1, 20});
        EXPECT_EQ(dlg.GetAddress(ID_IP), (IpAddress{192, 168, 1, 20}));
        EXPECT_EQ(dlg.GetText(ID_IP), "192.168.1.20");
    });
}

TEST_F(ControlRules, IpAddressBlankFieldCountsAsZero) {
    driver.Run([&] {
        EXPECT_EQ(dlg.GetAddress(ID_IP), (IpAddress{0, 0, 0, 0}));
        dlg.SetAddress(ID_IP, IpAddress{10, 1, 2, 3});
        driver.FocusField(ID_IP, 2);
        driver.Press(Key::End);
        driver.Type("\b");
        EXPECT_EQ(dlg.GetAddress(ID_IP), (IpAddress{10, 1, 0, 3}));
    });
}

TEST_F(ControlRules, IpAddressTypedValueAboveMaximumIsClampedTo255) {
    driver.Run([&] {
        driver.FocusField(ID_IP, 1);
        // "300" in field 1 reads back as 255; then "x7" in field 2 keeps only the 7, and the
        // untouched fields stay 0, giving 0.255.7.0.
        driver.Type("300");
        EXPECT_EQ(dlg.GetAddress(ID_IP)[1], 255);
        driver.FocusField(ID_IP, 2);
        driver.Type("x7");  // only digits are taken
        EXPECT_EQ(dlg.GetAddress(ID_IP), (IpAddress{0, 255, 7, 0}));
    });
}

TEST_F(ControlRules, IpAddressDotAndThirdDigitMoveToTheNextField) {
    driver.Run([&] {
        driver.FocusField(ID_IP, 0);
        // The dot ends field 0 early, three digits fill field 1 and move on by themselves, and
        // Left goes back without changing either value.
        driver.Type("10.");
        EXPECT_EQ(driver.FocusedField(ID_IP), 1);
        driver.Type("123");
        EXPECT_EQ(driver.FocusedField(ID_IP), 2);
        driver.Press(Key::Left);
        EXPECT_EQ(driver.FocusedField(ID_IP), 1);
        EXPECT_EQ(dlg.GetAddress(ID_IP), (IpAddress{10, 123, 0, 0}));
    });
}

TEST_F(ControlRules, ComboTypedTextNeverSelectsAnEntry) {
    driver.Run([&] {
        driver.Focus(ID_COMBO);
        // Typing the exact text of an entry changes the text only; the selection stays -1.
        driver.Type("COM1");
        EXPECT_EQ(dlg.GetText(ID_COMBO), "COM1");
        EXPECT_EQ(dlg.GetCurSel(ID_COMBO), -1);
        // Leaving the field would make some toolkits pick the matching entry.
        driver.Press(Key::Tab);
        EXPECT_EQ(dlg.GetCurSel(ID_COMBO), -1);

        // Index 1 in the shown order COM2, COM1, COM10 is "COM1"; editing that text to match entry
        // 2 must clear the selection, not move it to 2.
        dlg.SetCurSel(ID_COMBO, 1);
        EXPECT_EQ(dlg.GetCurSel(ID_COMBO), 1);
        EXPECT_EQ(dlg.GetText(ID_COMBO), "COM1");
        driver.Focus(ID_COMBO);
        driver.Press(Key::End);
        driver.Type("0");  // now reads "COM10", the third entry's text
        EXPECT_EQ(dlg.GetText(ID_COMBO), "COM10");
        EXPECT_EQ(dlg.GetCurSel(ID_COMBO), -1);
    });
}

TEST_F(ControlRules, ComboArrowKeysWalkTheList) {
    driver.Run([&] {
        dlg.SetCurSel(ID_COMBO, 0);
        driver.Focus(ID_COMBO);
        // Down moves one entry at a time from index 0, and the edit text follows the chosen entry.
        driver.Press(Key::Down);
        EXPECT_EQ(dlg.GetCurSel(ID_COMBO), 1);
        EXPECT_EQ(dlg.GetText(ID_COMBO), "COM1");
        driver.Press(Key::Down);
        EXPECT_EQ(dlg.GetCurSel(ID_COMBO), 2);
        EXPECT_EQ(dlg.GetText(ID_COMBO), "COM10");
        driver.Press(Key::Down);  // the last entry stays
        EXPECT_EQ(dlg.GetCurSel(ID_COMBO), 2);
    });
}

TEST_F(ControlRules, ComboIndexOutsideTheListSelectsNothing) {
    driver.Run([&] {
        dlg.SetCurSel(ID_COMBO, 2);
        ASSERT_EQ(dlg.GetText(ID_COMBO), "COM10");
        // With three entries, 3 is one past the last; each index is tried from a fresh selection
        // of 2, so it must clear both the selection and the text.
        for (int index : {3, -1, 100}) {
            dlg.SetCurSel(ID_COMBO, 2);
            dlg.SetCurSel(ID_COMBO, index);
            EXPECT_EQ(dlg.GetCurSel(ID_COMBO), -1) << index;
            EXPECT_EQ(dlg.GetText(ID_COMBO), "") << index;
        }
    });
}

TEST_F(ControlRules, ComboF4DropsTheListDownAfterItsHook) {
    int dropped = 0;
    // Set before the dialog runs; the hook counts its calls and sets a tooltip on entry 1 from
    // inside the drop-down, which F4 must trigger exactly once.
    dlg.OnComboDropDown(ID_COMBO, [&] {
        ++dropped;
        dlg.SetComboItemToolTip(ID_COMBO, 1, "/dev/ttyS0");
    });
    driver.Run([&] {
        driver.Focus(ID_COMBO);
        driver.Press(Key::F4);  // opens the list from the keyboard
        EXPECT_EQ(dropped, 1);
        driver.Press(Key::Escape);  // closes the list, not the dialog
        EXPECT_TRUE(dlg.IsOpen());
    });
}

TEST_F(ControlRules, MultiLineEditWindowsLineBreaksRoundTrip) {
    // Set before Run, so the edit's first text comes from this member and UpdateData(true) copies
    // the edited text back into it.
    dlg.log = "第一行\r\n第二行\r\n";
    driver.Run([&] {
        EXPECT_EQ(dlg.GetText(ID_LOG), "第一行\r\n第二行\r\n");
        driver.Focus(ID_LOG);
        driver.Press(Key::End, true);
        driver.Press(Key::Enter, true);
        driver.Type("第三行");
        ASSERT_TRUE(dlg.UpdateData(true));
        // Enter adds one "\r\n" after the text's own trailing break, so the typed line follows an
        // empty one.
        EXPECT_EQ(dlg.log, "第一行\r\n第二行\r\n\r\n第三行");
        dlg.SetText(ID_STATUS, "设备已连接\r\n就绪");
        EXPECT_EQ(dlg.GetText(ID_STATUS), "设备已连接\r\n就绪");
    });
}

}  // namespace
}  // namespace wintest
