// The window layer's rules on every backend (Qt here, the Win32 dialog manager under Wine),
// written against the window driver only: controls by kind, tab order, Enter and Esc with the
// main window's mended Enter, the window menu, and the calls of a worker thread (carried out on
// the window thread while it waits, posted messages in order, timers, boxes through the
// presenter, cancelling at shutdown).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/window_driver.h"
#include "tests/window_layer/test_dialog.h"
#include "ui/win/dialog.h"

namespace {

using namespace std::chrono_literals;
using Key = testing_support::WindowDriver::Key;
using namespace wintest;

// The dialog with one control of each kind, its handlers counting what reaches them.
class FormDialog : public TestDialog {
public:
    // The handlers are registered in the constructor, before any Run, so they are already in place
    // when the driver creates the window.
    FormDialog() : TestDialog(g_everyKind) {
        OnCommand(ID_BUTTON, [this] { ++clicks; });
        OnMessage(WM_TEST,
                  [this](uintptr_t wParam, intptr_t) { posted.push_back(static_cast<int>(wParam)); });
        OnTimer([this](int id) { ticks.push_back(id); });
        // As the main window does with its port list: tooltips set just before the list opens.
        OnComboDropDown(ID_COMBO, [this] {
            ++dropDowns;
            for (int i = 0; i < 3; ++i) {
                // Indexes 0 to 2 cover the three template entries of ID_COMBO.
                SetComboItemToolTip(ID_COMBO, i, "COM 对应设备 " + std::to_string(i));
            }
            // Index 7 lies past the three entries. The drop-down test below expects the handler to
            // finish and the selection to stay at -1 afterwards.
            SetComboItemToolTip(ID_COMBO, 7, "no such entry");
        });
    }

    int clicks = 0;
    int dropDowns = 0;
    std::vector<int> posted;
    std::vector<int> ticks;
};

class WindowCases : public ::testing::Test {
protected:
    FormDialog m_dlg;
    testing_support::WindowDriver m_driver{m_dlg};
};

TEST_F(WindowCases, ControlsKeepTheirValuesByKind) {
    m_driver.Run([&] {
        EXPECT_EQ(m_dlg.GetText(ID_EDIT), "初始");
        m_dlg.SetText(ID_LOG, "第一行\r\n第二行");
        EXPECT_EQ(m_dlg.GetText(ID_LOG), "第一行\r\n第二行");
        // A combo box filled from the template starts with no selection, reported as -1.
        EXPECT_EQ(m_dlg.GetCurSel(ID_COMBO), -1);
        m_dlg.SetCurSel(ID_COMBO, 2);
        EXPECT_EQ(m_dlg.GetCurSel(ID_COMBO), 2);
        // ID_COMBO keeps its template order COM2, COM1, COM10, so index 2 reads "COM10".
        EXPECT_EQ(m_dlg.GetText(ID_COMBO), "COM10");
        // An index past the last entry leaves the combo box with no selection rather than keeping
        // index 2.
        m_dlg.SetCurSel(ID_COMBO, 7);
        EXPECT_EQ(m_dlg.GetCurSel(ID_COMBO), -1);
        m_dlg.SetCurSel(ID_SORTED, 0);
        // Index 0 reads "a", not the template's first entry "b", so ID_SORTED holds its entries
        // sorted.
        EXPECT_EQ(m_dlg.GetText(ID_SORTED), "a");
        m_dlg.SetCheck(ID_CHECK, 1);
        EXPECT_EQ(m_dlg.GetCheck(ID_CHECK), 1);
        EXPECT_EQ(m_dlg.GetAddress(ID_IP), (win::IpAddress{0, 0, 0, 0}));
        m_dlg.SetAddress(ID_IP, {192, 168, 1, 254});
        EXPECT_EQ(m_dlg.GetAddress(ID_IP), (win::IpAddress{192, 168, 1, 254}));
        EXPECT_FALSE(m_dlg.IsVisible(ID_HIDDEN_BUTTON));
        m_dlg.Show(ID_HIDDEN_BUTTON, true);
        EXPECT_TRUE(m_dlg.IsVisible(ID_HIDDEN_BUTTON));
        m_dlg.Enable(ID_BUTTON, false);
        EXPECT_FALSE(m_dlg.IsEnabled(ID_BUTTON));
        // Click still reports true because the button exists, but a disabled button never reaches
        // the OnCommand handler, so clicks stays 0.
        EXPECT_TRUE(m_driver.Click(ID_BUTTON));
        EXPECT_EQ(m_dlg.clicks, 0);
    });
}

TEST_F(WindowCases, DroppingTheListDownRunsItsHandlerFirst) {
    m_driver.Run([&] {
        m_driver.DropDown(ID_COMBO);
        m_driver.DropDown(ID_SORTED);
        // Only ID_COMBO has a drop-down handler, so dropping ID_SORTED adds nothing to the count.
        EXPECT_EQ(m_dlg.dropDowns, 1);
        m_driver.DropDown(ID_COMBO);
        EXPECT_EQ(m_dlg.dropDowns, 2);
        EXPECT_EQ(m_dlg.GetCurSel(ID_COMBO), -1);
    });
}

// With ID_BUTTON focused, Enter clicks it. From the edit, Enter goes to the default button IDOK,
// which reaches OnOK, ends the dialog and makes IDOK the result of Run.
TEST_F(WindowCases, EnterClicksTheFocusedButtonElseTheDefaultOne) {
    int result = m_driver.Run([&] {
        m_driver.Focus(ID_BUTTON);
        m_driver.Press(Key::Enter);
        EXPECT_EQ(m_dlg.clicks, 1);
        EXPECT_EQ(m_dlg.oks, 0);
        m_driver.Focus(ID_EDIT);
        m_driver.Press(Key::Enter);
        EXPECT_EQ(m_dlg.oks, 1);
    });
    EXPECT_EQ(result, win::IDOK);
}

TEST_F(WindowCases, MendedEnterOnlyClicksAFocusedPushButton) {
    // With Enter no longer ending the dialog, Enter in an edit or in the multi-line log does
    // nothing, a focused push button is still clicked, and Escape still cancels, so Run returns
    // IDCANCEL.
    m_dlg.SetEnterEndsDialog(false);
    int result = m_driver.Run([&] {
        m_driver.Focus(ID_EDIT);
        m_driver.Press(Key::Enter);
        m_driver.Focus(ID_LOG);
        m_driver.Press(Key::Enter);
        EXPECT_EQ(m_dlg.oks, 0);
        EXPECT_TRUE(m_dlg.IsOpen());
        m_driver.Focus(ID_BUTTON);
        m_driver.Press(Key::Enter);
        EXPECT_EQ(m_dlg.clicks, 1);
        m_driver.Press(Key::Escape);
        EXPECT_EQ(m_dlg.cancels, 1);
    });
    EXPECT_EQ(result, win::IDCANCEL);
}

// Tab follows template order over the controls with a tab stop, skipping hidden ones.
TEST_F(WindowCases, TabFollowsTheTemplateOrder) {
    m_driver.Run([&] {
        m_driver.Focus(ID_BUTTON);
        // Starting from ID_BUTTON, the list leaves out the group box, the labels, the icon,
        // ID_PROGRESS and the two hidden controls.
        const int order[] = {win::IDOK, ID_CHECK, ID_EDIT,   ID_PASSWORD, ID_LOG,
                             ID_STATUS, ID_COMBO, ID_SORTED, ID_IP};
        for (int id : order) {
            m_driver.Press(Key::Tab);
            EXPECT_TRUE(m_driver.HasFocus(id)) << "control " << id;
        }
    });
}

TEST_F(WindowCases, TheWindowMenuItemReachesOnSysCommand) {
    m_driver.Run([&] {
        // The item is appended while the window is open, and choosing it arrives in the
        // OnSysCommand override, which records its id.
        m_dlg.AppendWindowMenuItem(0x0010, "关于(&A)...");
        m_driver.ChooseWindowMenuItem(0x0010);
        EXPECT_EQ(m_dlg.sysCommands, std::vector<unsigned>{0x0010});
    });
}

TEST_F(WindowCases, AWorkersCallsRunOnTheWindowThreadInOrder) {
    m_driver.Run([&] {
        const auto windowThread = std::this_thread::get_id();
        std::string seen;
        // Each worker call waits for the window thread, so GetText already sees the text set just
        // before it. The 50 posts, by contrast, only queue.
        EXPECT_TRUE(m_driver.RunOnWorker([&] {
            EXPECT_NE(std::this_thread::get_id(), windowThread);
            m_dlg.SetText(ID_EDIT, "来自工作线程");
            seen = m_dlg.GetText(ID_EDIT);
            for (int i = 0; i < 50; ++i) {
                m_dlg.PostMessage(WM_TEST, static_cast<uintptr_t>(i), 0);
            }
        }));
        EXPECT_EQ(seen, "来自工作线程");
        // The posted messages are handled only while the window thread pumps, hence the wait for
        // all 50 before checking their order.
        ASSERT_TRUE(m_driver.PumpUntil([&] { return m_dlg.posted.size() == 50; }));
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(m_dlg.posted[static_cast<size_t>(i)], i);
        }
    });
}

TEST_F(WindowCases, AWorkersTimerFiresOnTheWindowThreadUntilKilled) {
    m_driver.Run([&] {
        EXPECT_TRUE(m_driver.RunOnWorker([&] { m_dlg.SetTimer(7, 20); }));
        ASSERT_TRUE(m_driver.PumpUntil([&] { return m_dlg.ticks.size() >= 2; }));
        EXPECT_TRUE(m_driver.RunOnWorker([&] { m_dlg.KillTimer(7); }));
        // The count is taken after KillTimer has returned. 200 ms is ten periods of 20 ms, so any
        // stray expiry would show up.
        size_t ticks = m_dlg.ticks.size();
        m_driver.PumpFor(200ms);
        EXPECT_EQ(m_dlg.ticks.size(), ticks);
        EXPECT_EQ(m_dlg.ticks.front(), 7);
    });
}

TEST_F(WindowCases, AWorkersBoxGoesThroughThePresenterWhileItWaits) {
    m_driver.Run([&] {
        // MessageBox on a worker blocks until the presenter has handled the box, so the box is
        // already recorded when RunOnWorker returns.
        EXPECT_TRUE(
            m_driver.RunOnWorker([&] { m_dlg.MessageBox("串口打开失败", "串口提示", win::Icon::Error); }));
        ASSERT_EQ(m_driver.Boxes().size(), 1u);
        EXPECT_EQ(m_driver.Boxes()[0].text, "串口打开失败");
        EXPECT_EQ(m_driver.Boxes()[0].icon, win::Icon::Error);
    });
}

TEST_F(WindowCases, CancellingReleasesAWaitingWorkerForGood) {
    m_driver.Run([&] {
        std::atomic<bool> returned{false};
        std::string text = "unchanged";
        std::thread worker([&] {
            text = m_dlg.GetText(ID_EDIT);
            returned = true;
            m_dlg.SetText(ID_EDIT, "too late");
        });
        // The call is queued but not served: the window thread does not pump meanwhile.
        for (int i = 0; i < 5000 && !m_driver.CallPending(); ++i) {
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(m_driver.CallPending());
        // The cancel releases the waiting GetText with an empty string. The later SetText is
        // dropped as well, so the edit still reads "初始" even after 50 ms of pumping.
        m_dlg.CancelCrossThreadCalls();
        worker.join();
        EXPECT_TRUE(returned);
        EXPECT_EQ(text, "");
        m_driver.PumpFor(50ms);
        EXPECT_EQ(m_dlg.GetText(ID_EDIT), "初始");
    });
}

}  // namespace
