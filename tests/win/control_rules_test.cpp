// The per-kind rules of the IP address control, the combo box and the multi-line edit.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <functional>

#include "tests/win/test_dialog.h"
#include "ui/win/combo_box.h"
#include "ui/win/ip_address_edit.h"

namespace wintest {
namespace {

using win::IpAddress;

// Each test runs its body inside the modal loop of a fresh g_everyKind dialog, with the IP address
// control already looked up. The dialog is a member so that test bodies can call dlg directly.
class IpControl : public ::testing::Test {
protected:
    void Run(const std::function<void(win::IpAddressEdit&)>& body) {
        RunModal(dlg, [&] {
            auto* ip = Widget<win::IpAddressEdit>(dlg, ID_IP);
            // Inside the lambda, ASSERT_TRUE only returns from the lambda. So body is skipped when
            // the control is missing or of another class, and RunModal then ends the dialog with
            // kLeftOpen.
            ASSERT_TRUE(ip);
            body(*ip);
        });
    }
    TestDialog dlg{g_everyKind};
};

// Addresses are given first octet first: Field(0) shows 192, Field(3) shows 20, and GetText joins
// the four fields with dots.
TEST_F(IpControl, SetAndGetFirstOctetFirst) {
    Run([&](win::IpAddressEdit& ip) {
        dlg.SetAddress(ID_IP, IpAddress{192, 168, 1, 20});
        EXPECT_EQ(ip.Field(0)->text(), QStringLiteral("192"));
        EXPECT_EQ(ip.Field(3)->text(), QStringLiteral("20"));
        EXPECT_EQ(dlg.GetAddress(ID_IP), (IpAddress{192, 168, 1, 20}));
        EXPECT_EQ(dlg.GetText(ID_IP), "192.168.1.20");
    });
}

// An untouched control reads as 0.0.0.0. Clearing only the third field turns only that octet into
// 0, while 10, 1 and 3 stay.
TEST_F(IpControl, BlankFieldCountsAsZero) {
    Run([&](win::IpAddressEdit& ip) {
        EXPECT_EQ(dlg.GetAddress(ID_IP), (IpAddress{0, 0, 0, 0}));
        dlg.SetAddress(ID_IP, IpAddress{10, 1, 2, 3});
        ip.Field(2)->clear();
        EXPECT_EQ(dlg.GetAddress(ID_IP), (IpAddress{10, 1, 0, 3}));
    });
}

TEST_F(IpControl, TypedValueAboveMaximumIsClampedTo255) {
    Run([&](win::IpAddressEdit& ip) {
        QTest::keyClicks(ip.Field(1), "300");
        EXPECT_EQ(ip.Field(1)->text(), QStringLiteral("255"));
        EXPECT_EQ(dlg.GetAddress(ID_IP)[1], 255);
        QTest::keyClicks(ip.Field(2), "x7");  // only digits are taken
        EXPECT_EQ(ip.Field(2)->text(), QStringLiteral("7"));
    });
}

// "10." leaves the first field at the dot, and the three digits "123" fill the second field and
// move on. Left in the empty third field goes back to the second. The last two fields stay blank
// and so read as 0.
TEST_F(IpControl, DotAndThirdDigitMoveToTheNextField) {
    Run([&](win::IpAddressEdit& ip) {
        QTest::keyClicks(ip.Field(0), "10.");
        EXPECT_EQ(Window(dlg).focusWidget(), ip.Field(1));
        QTest::keyClicks(ip.Field(1), "123");
        EXPECT_EQ(Window(dlg).focusWidget(), ip.Field(2));
        QTest::keyClick(ip.Field(2), Qt::Key_Left);
        EXPECT_EQ(Window(dlg).focusWidget(), ip.Field(1));
        EXPECT_EQ(dlg.GetAddress(ID_IP), (IpAddress{10, 123, 0, 0}));
    });
}

// "COM1" equals the second entry's text, yet typing it leaves the selection at -1.
TEST(Combo, TypedTextNeverSelectsAnEntry) {
    TestDialog dlg(g_everyKind);
    RunModal(dlg, [&] {
        auto* combo = Widget<win::ComboBox>(dlg, ID_COMBO);
        ASSERT_TRUE(combo);
        QTest::keyClicks(combo, "COM1");
        EXPECT_EQ(dlg.GetText(ID_COMBO), "COM1");
        EXPECT_EQ(dlg.GetCurSel(ID_COMBO), -1);
        // Leaving the field would make a plain QComboBox pick the matching entry.
        ControlOf(dlg, ID_EDIT).widget->setFocus();
        // The signal is also emitted by hand, so the -1 below must hold after both the focus
        // change and editingFinished.
        combo->lineEdit()->editingFinished();
        EXPECT_EQ(dlg.GetCurSel(ID_COMBO), -1);

        // Choosing index 1 by call selects it and shows "COM1". One more typed character drops the
        // selection again, even though the text now equals entry 2.
        dlg.SetCurSel(ID_COMBO, 1);
        EXPECT_EQ(dlg.GetCurSel(ID_COMBO), 1);
        EXPECT_EQ(dlg.GetText(ID_COMBO), "COM1");
        QTest::keyClicks(combo, "0");  // now reads "COM10", the third entry's text
        EXPECT_EQ(dlg.GetCurSel(ID_COMBO), -1);
    });
}

// Entry 0 ("COM2") is chosen first, and typing then clears the selection. Down gives index 1 with
// its text "COM1".
TEST(Combo, ChoosingFromTheListSelects) {
    TestDialog dlg(g_everyKind);
    RunModal(dlg, [&] {
        auto* combo = Widget<win::ComboBox>(dlg, ID_COMBO);
        dlg.SetCurSel(ID_COMBO, 0);
        QTest::keyClicks(combo, "x");
        ASSERT_EQ(dlg.GetCurSel(ID_COMBO), -1);
        QTest::keyClick(combo, Qt::Key_Down);  // the arrow keys walk the list
        EXPECT_EQ(dlg.GetCurSel(ID_COMBO), 1);
        EXPECT_EQ(dlg.GetText(ID_COMBO), "COM1");
    });
}

// Each out-of-range index (3 is one past the three entries, then -1 and 100) is tried after
// reselecting entry 2. So every case starts from a real selection and must clear both the index
// and the text.
TEST(Combo, IndexOutsideTheListSelectsNothing) {
    TestDialog dlg(g_everyKind);
    RunModal(dlg, [&] {
        dlg.SetCurSel(ID_COMBO, 2);
        ASSERT_EQ(dlg.GetText(ID_COMBO), "COM10");
        for (int index : {3, -1, 100}) {
            dlg.SetCurSel(ID_COMBO, 2);
            dlg.SetCurSel(ID_COMBO, index);
            EXPECT_EQ(dlg.GetCurSel(ID_COMBO), -1) << index;
            EXPECT_EQ(dlg.GetText(ID_COMBO), "") << index;
        }
    });
}

TEST(Combo, DropDownHookAndEntryToolTips) {
    TestDialog dlg(g_everyKind);
    int dropped = 0;
    // The hook is registered before RunModal, before the window is shown.
    dlg.OnComboDropDown(ID_COMBO, [&] { ++dropped; });
    RunModal(dlg, [&] {
        auto* combo = Widget<win::ComboBox>(dlg, ID_COMBO);
        dlg.SetComboItemToolTip(ID_COMBO, 1, "/dev/ttyS0");
        EXPECT_EQ(combo->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyS0"));
        // An empty tool tip removes the role's data instead of storing an empty string.
        dlg.SetComboItemToolTip(ID_COMBO, 1, "");
        EXPECT_FALSE(combo->itemData(1, Qt::ToolTipRole).isValid());
        QTest::keyClick(combo, Qt::Key_F4);  // opens the list from the keyboard
        EXPECT_EQ(dropped, 1);
        // Closing the list lets the body return and RunModal end the dialog.
        combo->hidePopup();
    });
}

TEST(MultiLineEdit, WindowsLineBreaksRoundTrip) {
    TestDialog dlg(g_everyKind);
    // The value set before the run is put into ID_LOG when the dialog starts. The widget shows
    // "\n", while GetText gives "\r\n" back.
    dlg.log = "第一行\r\n第二行\r\n";
    RunModal(dlg, [&] {
        auto* log = Widget<QPlainTextEdit>(dlg, ID_LOG);
        EXPECT_EQ(log->toPlainText(), QStringLiteral("第一行\n第二行\n"));
        EXPECT_EQ(dlg.GetText(ID_LOG), "第一行\r\n第二行\r\n");
        // appendPlainText starts a new block after the text, which already ended in a line break.
        // So the exchanged value below has an empty line ("\r\n\r\n") before the third line.
        log->appendPlainText(QStringLiteral("第三行"));
        ASSERT_TRUE(dlg.UpdateData(true));
        EXPECT_EQ(dlg.log, "第一行\r\n第二行\r\n\r\n第三行");
        dlg.SetText(ID_STATUS, "设备已连接\r\n就绪");
        // A single "\r\n" in the status edit gives two blocks.
        EXPECT_EQ(Widget<QPlainTextEdit>(dlg, ID_STATUS)->blockCount(), 2);
    });
}

}  // namespace
}  // namespace wintest
