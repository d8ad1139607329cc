// The menu bar, the profile files and the trace window on the Win32 backend, against
// quorvane-sim on COM1 (see main_window_test.cpp). File dialogs and questions are answered
// through the driver's queues; the window, its menu and the list view are the native ones.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "serial/serial_port.h"
#include "tests/support/window_driver.h"
#include "ui/cascade_dlg.h"
#include "ui/config_dlg.h"
#include "window/resource.h"

namespace {

using namespace std::chrono_literals;

using testing_support::kReadyConfig;

// SetUp skips the test before m_dir is set, which is why TearDown checks m_dir for emptiness.
// Otherwise the folder is cleared first, so files left by an earlier run cannot satisfy the
// existence checks.
class ProfileMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("QUORVANE_COM1") == nullptr) {
            GTEST_SKIP() << "QUORVANE_COM1 is not set: no simulated terminal behind COM1";
        }
        m_dir = std::filesystem::temp_directory_path() / "qv_win32_profiles";
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        if (!m_dir.empty()) {
            std::filesystem::remove_all(m_dir);
        }
    }

    bool PumpUntil(const std::function<bool()>& done) { return m_driver.PumpUntil(done, 20s); }
    std::string Text(int id) { return m_dlg.GetText(id); }
    void Click(int id) { ASSERT_TRUE(m_driver.Click(id)) << "no button " << id; }
    void Choose(int id) { ASSERT_TRUE(m_driver.ChooseMenuItem(id)) << "no menu item " << id; }

    // Taking the box count before the click makes the new box's index that count. With 2 boxes
    // already shown, the helper waits for 3 and checks Boxes()[2].
    void Read(int button, const std::string& text) {
        size_t shown = m_driver.Boxes().size();
        Click(button);
        ASSERT_TRUE(m_driver.AwaitBoxCount(shown + 1, 20s)) << "no box after button " << button;
        EXPECT_EQ(m_driver.Boxes()[shown].text, text);
    }

    // The order matters: select the first port, open it (the button text turns to 关闭串口), connect,
    // wait for kReadyConfig and an enabled read button, then read both sets so the form holds the
    // terminal's values. An ASSERT here only leaves the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void OpenAndReadBoth() {
        m_dlg.SetCurSel(IDC_PORT_LIST, 0);
        Click(IDC_OPEN_PORT);
        ASSERT_EQ(Text(IDC_OPEN_PORT), "关闭串口");
        Click(IDC_CONNECT);
        ASSERT_TRUE(PumpUntil([&] { return Text(IDC_STATUS) == kReadyConfig; })) << Text(IDC_STATUS);
        ASSERT_TRUE(PumpUntil([&] { return m_dlg.IsEnabled(IDC_READ_RUN); }));
        ASSERT_NO_FATAL_FAILURE(Read(IDC_READ_NET, "召唤网络参数成功"));
        ASSERT_NO_FATAL_FAILURE(Read(IDC_READ_RUN, "召唤运行参数成功"));
    }

    std::filesystem::path m_dir;
    CSerialPort m_port;
    CCascadeDlg m_cascade;
    CConfigDlg m_dlg{m_port, m_cascade};
    testing_support::WindowDriver m_driver{m_dlg};
};

TEST_F(ProfileMenuTest, SavesAProfileThroughTheMenuAndLoadsItBackIntoTheForm) {
    const std::string profile = (m_dir / "terminal.toml").string();
    m_driver.Run([&] {
        // Id 4321 is not on the menu bar, so ChooseMenuItem reports false instead of failing the
        // test.
        EXPECT_FALSE(m_driver.ChooseMenuItem(4321)) << "an item the menu bar does not have";
        ASSERT_NO_FATAL_FAILURE(OpenAndReadBoth());
        EXPECT_TRUE(m_dlg.IsMenuItemEnabled(ID_FILE_SAVE_PROFILE));
        // What the terminal holds: the other tests of this program download to the same one.
        const std::string host = Text(IDC_TARGET_HOST);
        const std::string password = Text(IDC_ROUTER_PASSWORD);
        ASSERT_FALSE(host.empty());

        const size_t boxes = m_driver.Boxes().size();
        // The answers are taken in queue order: Yes for the first question of the save, No for the
        // second, then the path for the file dialog.
        m_driver.QueueAnswer(win::Answer::Yes);  // the router password
        m_driver.QueueAnswer(win::Answer::No);   // the terminal address
        m_driver.QueueFile(profile);
        Choose(ID_FILE_SAVE_PROFILE);
        // Exactly two new boxes means both questions were asked and no failure box followed.
        // Boxes()[boxes] is the first question.
        ASSERT_EQ(m_driver.Boxes().size(), boxes + 2) << "the two questions, and no failure box";
        EXPECT_EQ(m_driver.Boxes()[boxes].buttons, win::Buttons::YesNo);
        EXPECT_EQ(m_driver.Boxes()[boxes].defaultAnswer, win::Answer::No);
        ASSERT_FALSE(m_driver.FileDialogs().empty());
        EXPECT_EQ(m_driver.FileDialogs().back().mode, win::FileDialogMode::Save);
        EXPECT_EQ(m_driver.FileDialogs().back().pattern, "*.toml");
        ASSERT_TRUE(std::filesystem::exists(profile));

        m_dlg.SetText(IDC_TARGET_HOST, "changed.example");
        m_dlg.SetText(IDC_ROUTER_PASSWORD, "");
        // An empty answer cancels the open dialog, and the form keeps the edited host.
        m_driver.QueueFile(std::nullopt);  // Cancel leaves the form alone
        Choose(ID_FILE_OPEN_PROFILE);
        EXPECT_EQ(Text(IDC_TARGET_HOST), "changed.example");

        m_driver.QueueFile(profile);
        Choose(ID_FILE_OPEN_PROFILE);
        // A successful load adds no box, so the count stays at boxes plus 2. The password answered
        // Yes comes back together with the host.
        EXPECT_EQ(m_driver.Boxes().size(), boxes + 2) << m_driver.Boxes().back().text;
        EXPECT_EQ(Text(IDC_TARGET_HOST), host);
        EXPECT_EQ(Text(IDC_ROUTER_PASSWORD), password);
        // The next dialog opens in the folder of the file chosen last.
        EXPECT_EQ(std::filesystem::path(win::LastFileDialogFolder()), m_dir);
    });
    // Once Run has ended, the port is closed.
    EXPECT_FALSE(m_port.m_bOpen);
}

// The shortcuts of the 文件 menu, typed as the keyboard delivers them, through the window's
// accelerators. The queue of file answers is empty: each dialog is cancelled.
TEST_F(ProfileMenuTest, CtrlOAndCtrlSOpenTheFileDialogs) {
    m_driver.Run([&] {
        ASSERT_NO_FATAL_FAILURE(OpenAndReadBoth());
        m_driver.Focus(IDC_TARGET_HOST);
        const std::string host = Text(IDC_TARGET_HOST);
        const size_t dialogs = m_driver.FileDialogs().size();
        const size_t boxes = m_driver.Boxes().size();

        // The queue of file answers is empty, so each dialog opened by a shortcut is cancelled and
        // only its request is recorded.
        m_driver.PressControl('O');
        ASSERT_EQ(m_driver.FileDialogs().size(), dialogs + 1) << "Ctrl+O opened no file dialog";
        EXPECT_EQ(m_driver.FileDialogs().back().mode, win::FileDialogMode::Open);
        EXPECT_EQ(m_driver.FileDialogs().back().caption, "打开配置文件");
        EXPECT_EQ(m_driver.FileDialogs().back().pattern, "*.toml");

        m_driver.PressControl('S');
        ASSERT_EQ(m_driver.FileDialogs().size(), dialogs + 2) << "Ctrl+S opened no file dialog";
        EXPECT_EQ(m_driver.FileDialogs().back().mode, win::FileDialogMode::Save);
        EXPECT_EQ(m_driver.FileDialogs().back().caption, "保存配置文件");
        // Before it, the two questions of a save, and nothing else.
        ASSERT_EQ(m_driver.Boxes().size(), boxes + 2);
        EXPECT_EQ(m_driver.Boxes()[boxes].buttons, win::Buttons::YesNo);
        EXPECT_EQ(Text(IDC_TARGET_HOST), host);
    });
}

TEST_F(ProfileMenuTest, TheTraceWindowListsTheFramesAndCopiesTheSelectedRows) {
    m_driver.Run([&] {
        // The trace window is opened before the port, so it receives the frames of the open, the
        // connect and both reads.
        Choose(ID_TOOLS_TRACE);
        ASSERT_TRUE(m_dlg.m_traceDlg.IsOpen());
        ASSERT_NO_FATAL_FAILURE(OpenAndReadBoth());
        ASSERT_TRUE(PumpUntil([&] { return m_dlg.m_traceDlg.ListRowCount(IDC_TRACE_LIST) >= 2; }));
        const std::vector<std::string> first = m_dlg.m_traceDlg.ListRow(IDC_TRACE_LIST, 0);
        ASSERT_EQ(first.size(), 6u);

        m_dlg.m_traceDlg.SetListSelection(IDC_TRACE_LIST, {0, 1});
        EXPECT_EQ(m_dlg.m_traceDlg.ListSelection(IDC_TRACE_LIST), (std::vector<int>{0, 1}));
        // The expected text joins the cells of each selected row with single spaces and ends each
        // row with "\r\n". For example, cells a to f give "a b c d e f\r\n".
        const std::string copied = m_dlg.m_traceDlg.CopyListSelection(IDC_TRACE_LIST);
        std::string expected;
        for (int row : {0, 1}) {
            const std::vector<std::string> cells = m_dlg.m_traceDlg.ListRow(IDC_TRACE_LIST, row);
            for (size_t i = 0; i < cells.size(); ++i) {
                expected += (i ? " " : "") + cells[i];
            }
            expected += "\r\n";
        }
        EXPECT_EQ(copied, expected);
    });
    // Ending the main window's run also closes the trace window it owns.
    EXPECT_FALSE(m_dlg.m_traceDlg.IsOpen());
}

}  // namespace
