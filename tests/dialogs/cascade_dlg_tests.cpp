// The cascade parameter dialog: a form whose buttons do nothing, empty at every opening, and the
// box that tells the operator when its window cannot be created.

#include <gtest/gtest.h>

#include <QObject>
#include <QProgressBar>
#include <QTimer>

#include "tests/dialogs/dialog_harness.h"
#include "ui/cascade_dlg.h"
#include "ui/templates.h"

namespace {

// Control ids grouped by how the empty-form check reads them: combo boxes by selection and text,
// edits by text, address fields by their four octets.
constexpr int kCombos[] = {1008, 1009, 1010, 1011, 1012};
constexpr int kEdits[] = {1001, 1056};
constexpr int kAddresses[] = {1051, 1052};

// Clicks every visible button and runs the hidden 1058's handler directly. The dialog must not
// end, and every typed value, selection, address and the progress bar value must stay as they
// were.
TEST(CascadeDlg, ButtonsChangeNothing) {
    CCascadeDlg dlg;
    ui_test::RunModal(dlg, [&] {
        ui_test::Type(dlg, 1001, "AP-01");
        ui_test::Type(dlg, 1056, "secret");
        dlg.SetCurSel(1008, 3);
        dlg.SetCurSel(1009, 11);
        dlg.SetCurSel(1011, 1);
        dlg.SetAddress(1051, {192, 168, 1, 1});

        for (int id : {1050, 1053, 1054, 1026, 1027}) {
            ui_test::Click(dlg, id);
        }
        // The hidden "载入默认" cannot be clicked; its handler is the same.
        dlg.impl()->Command(1058);

        EXPECT_FALSE(dlg.impl()->ended);
        EXPECT_EQ(dlg.GetText(1001), "AP-01");
        EXPECT_EQ(dlg.GetText(1056), "secret");
        EXPECT_EQ(dlg.GetCurSel(1008), 3);
        EXPECT_EQ(dlg.GetCurSel(1009), 11);
        // The entry at index 11 reads CHANNEL11, so the list index and the channel number agree
        // here.
        EXPECT_EQ(dlg.GetText(1009), "CHANNEL11(2462MHZ)");
        EXPECT_EQ(dlg.GetCurSel(1011), 1);
        EXPECT_EQ(dlg.GetAddress(1051), (win::IpAddress{192, 168, 1, 1}));
        EXPECT_EQ(qobject_cast<QProgressBar*>(ui_test::WidgetOf(dlg, 1057))->value(), 0);
        EXPECT_FALSE(dlg.IsVisible(1058));
        EXPECT_FALSE(dlg.IsEnabled(1058));
    });
}

// Whatever the first run left, the second opening shows empty edits, no combo selection (-1), zero
// addresses, the hidden 1058 still hidden, and focus on button 1050.
TEST(CascadeDlg, EveryOpeningStartsEmptyWithFocusOnTheFirstButton) {
    CCascadeDlg dlg;
    ui_test::RunModal(dlg, [&] {
        ui_test::Type(dlg, 1001, "AP-01");
        dlg.SetCurSel(1010, 2);
        dlg.SetAddress(1052, {255, 255, 255, 0});
    });
    ui_test::RunModal(dlg, [&] {
        for (int id : kEdits) {
            EXPECT_EQ(dlg.GetText(id), "") << id;
        }
        for (int id : kCombos) {
            EXPECT_EQ(dlg.GetCurSel(id), -1) << id;
            EXPECT_EQ(dlg.GetText(id), "") << id;
        }
        for (int id : kAddresses) {
            EXPECT_EQ(dlg.GetAddress(id), (win::IpAddress{0, 0, 0, 0})) << id;
        }
        EXPECT_FALSE(dlg.IsVisible(1058));
        EXPECT_EQ(ui_test::WindowOf(dlg).focusWidget(), ui_test::WidgetOf(dlg, 1050));
    });
}

// RunCascadeDialog is called while dlg already sits in its own modal run, so creating its window
// fails. Exactly one error box is expected, with a caption naming the cascade window.
TEST(CascadeDlg, WindowThatCannotBeCreatedIsReported) {
    win::Dialog mainWindow(g_templateConfig);
    CCascadeDlg dlg;
    ui_test::BoxRecorder recorder;
    ui_test::RunModal(mainWindow, [&] {
        // A dialog in its modal run cannot create a second window.
        ui_test::RunModal(dlg, [&] { RunCascadeDialog(dlg, mainWindow); });
    });
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, "创建窗体失败");
    EXPECT_EQ(recorder.boxes[0].caption, "创建读取级联参数窗体");
    EXPECT_EQ(recorder.boxes[0].icon, win::Icon::Error);
}

// The zero-delay step fires once RunCascadeDialog is inside the dialog's loop and closes it with
// Esc. A cancelled dialog must not be reported as a failure, so no box is expected.
TEST(CascadeDlg, ClosingNormallyShowsNoBox) {
    win::Dialog mainWindow(g_templateConfig);
    CCascadeDlg dlg;
    ui_test::BoxRecorder recorder;
    ui_test::RunModal(mainWindow, [&] {
        QObject context;
        QTimer::singleShot(0, &context, [&] {
            EXPECT_TRUE(dlg.IsOpen());
            ui_test::PressKey(dlg, Qt::Key_Escape);
        });
        RunCascadeDialog(dlg, mainWindow);
    });
    EXPECT_TRUE(recorder.boxes.empty());
}

}  // namespace
