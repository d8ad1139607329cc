// The menu bar, profiles and verification on the main window, against the scripted terminal.

#include <filesystem>
#include <fstream>

#include <QMenuBar>
#include <QWidget>

#include "params/run_params.h"
#include "tests/main_window_scripted/main_window_fixture.h"
#include "ui/win/qt/dialog_impl.h"

namespace main_window_test {
namespace {

// The two Device-menu items that are expected to switch on and off with the device buttons.
constexpr int kDeviceItems[] = {ID_DEVICE_VERIFY, ID_DEVICE_WRITE_VERIFY};

// Temperatures are in tenths, so tempUpper 255 shows as "25.5" in the form. Fields not set here
// stay zero from the value-initialising {}.
RunParamsRecord SampleRun() {
    RunParamsRecord r{};
    r.loginInterval = 60;
    r.heartbeatInterval = 300;
    r.uploadInterval = 1800;
    r.terminalAddress = 0xABCDEF01;
    r.recordInterval = 15;
    r.recordMode = 3;
    r.uploadStored = 1;
    r.tempUpper = 255;
    r.tempLower = -5;
    r.tempHysteresis = 10;
    r.humUpper = 850;
    r.humLower = 200;
    r.tempUpperAlarm = 1;
    return r;
}

// Encodes the record with RunRecordToPayload into the bytes after the two head bytes, then frames
// it. This keeps the reply in step with the codec instead of hand-written bytes.
std::vector<uint8_t> RunReply(const RunParamsRecord& record) {
    std::vector<uint8_t> data(2 + RUN_PAYLOAD_SIZE);
    data[0] = CMD_READ_RUN;
    data[1] = DATA_TAG;
    RunRecordToPayload(record, data.data() + 2);
    return ScriptedTerminal::Frame(data);
}

class VerifyTest : public MainWindowTest {
protected:
    // 400 ms is short enough for the timeout test below to run quickly. The setter is static, so
    // the destructor resets it to keep the value from carrying into other tests.
    VerifyTest() { CConfigDlg::SetReplyTimeoutForTesting(400); }
    ~VerifyTest() override { CConfigDlg::SetReplyTimeoutForTesting(0); }

    bool Choose(int id) { return m_driver.ChooseMenuItem(id); }
    // Both items must be enabled; one enabled item alone counts as off.
    bool DeviceItemsEnabled() {
        return m_dlg.IsMenuItemEnabled(ID_DEVICE_VERIFY) && m_dlg.IsMenuItemEnabled(ID_DEVICE_WRITE_VERIFY);
    }
    // Reads the running set with button 1040 so the form holds `record`.
    void ReadRun(const RunParamsRecord& record) {
        Click(IDC_READ_RUN);
        AwaitRequest(CMD_READ_RUN);
        // Counting boxes before the reply lets callers use this after any number of earlier boxes.
        size_t before = Boxes().size();
        m_terminal.Reply(RunReply(record));
        ASSERT_TRUE(AwaitBoxCount(before + 1));
        EXPECT_EQ(Boxes().back().text, "召唤运行参数成功");
    }
};

// Checks the menu titles, texts and shortcuts, then follows the device items through port open,
// connect, a verify run and work mode.
TEST_F(VerifyTest, TheMenuBarHasItsItemsAndTheDeviceItemsFollowTheDeviceButtons) {
    Run([&] {
        const win::DialogWindow* window = m_dlg.impl()->window.get();
        ASSERT_NE(window->MenuBar(), nullptr);
        std::vector<std::string> titles;
        for (QAction* action : window->MenuBar()->actions()) {
            titles.push_back(action->text().toStdString());
        }
        EXPECT_EQ(titles, (std::vector<std::string>{"文件(&F)", "设备(&D)", "工具(&T)", "帮助(&H)"}));
        EXPECT_EQ(window->MenuAction(ID_FILE_OPEN_PROFILE)->text().toStdString(), "打开配置文件(&O)...");
        EXPECT_EQ(window->MenuAction(ID_FILE_OPEN_PROFILE)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        EXPECT_EQ(window->MenuAction(ID_FILE_SAVE_PROFILE)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        EXPECT_EQ(window->MenuAction(ID_DEVICE_WRITE_VERIFY)->text().toStdString(), "下载并校验(&W)");
        EXPECT_EQ(window->MenuAction(ID_HELP_ABOUT)->text().toStdString(), "关于 Quorvane(&A)...");
        // The controls keep their places under the bar.
        EXPECT_EQ(Widget(IDC_READ_NET)->mapTo(WindowWidget(), QPoint(0, 0)).y(),
                  Widget(IDC_READ_NET)->y() + window->MenuBar()->height());

        // The port is not open yet, so the device items are off.
        EXPECT_FALSE(DeviceItemsEnabled());
        OpenPort();
        ConnectReady();
        EXPECT_TRUE(PumpUntil([&] { return DeviceItemsEnabled(); }));
        // Verifying: the device items and buttons are off until the run ends.
        ReadRun(SampleRun());
        ASSERT_TRUE(Choose(ID_DEVICE_VERIFY));
        // The device items and buttons are switched off as soon as verification starts, before its
        // read request goes out.
        EXPECT_FALSE(DeviceItemsEnabled());
        EXPECT_EQ(DeviceButtonState(), kNoButtons);
        AwaitRequest(CMD_READ_RUN);
        m_terminal.Reply(RunReply(SampleRun()));
        // The matching reply ends the run, and the items and buttons come back on.
        EXPECT_TRUE(PumpUntil([&] { return DeviceItemsEnabled(); }));
        EXPECT_EQ(DeviceButtonState(), kAllButtons);
        // Work mode leaves only "连接设备": the device items go off.
        m_dlg.PostMessage(WM_LINK_BUTTONS, LINK_BUTTONS_CONNECT_ONLY, 0);
        // LINK_BUTTONS_CONNECT_ONLY leaves only the connect button, and both device items must
        // follow it off.
        EXPECT_TRUE(PumpUntil([&] {
            return !m_dlg.IsMenuItemEnabled(kDeviceItems[0]) && !m_dlg.IsMenuItemEnabled(kDeviceItems[1]);
        }));
        // "退出" closes like Esc.
        ASSERT_TRUE(Choose(ID_APP_EXIT));
    });
}

// A verification read is compared with the form instead of being written into it. The first run
// matches; the second differs in two fields.
TEST_F(VerifyTest, VerificationRepliesNeverReachTheFormAndDifferencesAreListed) {
    Run([&] {
        OpenPort();
        ConnectReady();
        ReadRun(SampleRun());
        const size_t boxes = Boxes().size();

        ASSERT_TRUE(Choose(ID_DEVICE_VERIFY));
        AwaitRequest(CMD_READ_RUN);
        m_terminal.Reply(RunReply(SampleRun()));
        ASSERT_TRUE(AwaitBoxCount(boxes + 1));
        // Identical values give one plain box, with no differences table.
        EXPECT_EQ(Boxes().back().text, "设备参数与表单一致");
        EXPECT_EQ(Boxes().back().caption, "校验设备参数");

        // The terminal now holds other values: the form keeps its own, the table lists both.
        RunParamsRecord changed = SampleRun();
        // 300 tenths is expected as "30.0" in the device column. uploadStored 0 is expected to be
        // listed as "否" against the form's "是".
        changed.tempUpper = 300;
        changed.uploadStored = 0;
        ASSERT_TRUE(Choose(ID_DEVICE_VERIFY));
        AwaitRequest(CMD_READ_RUN);
        m_terminal.Reply(RunReply(changed));
        // Differences open the verify dialog instead of a result box, so the test waits on the
        // dialog itself.
        ASSERT_TRUE(PumpUntil([&] { return m_dlg.m_verifyDlg.IsOpen(); }));
        EXPECT_EQ(Boxes().size(), boxes + 1);  // no result box of the read
        // The form still shows the first read's 25.5 and the checked upload box, not the device's
        // new values.
        EXPECT_EQ(Text(IDC_TEMP_UPPER), "25.5");
        EXPECT_EQ(m_dlg.GetCheck(IDC_UPLOAD_STORED), 1);
        // Exactly the two changed fields are listed; equal fields get no row.
        ASSERT_EQ(m_dlg.m_verifyDlg.ListRowCount(IDC_VERIFY_LIST), 2);
        // In the profile's key order.
        EXPECT_EQ(m_dlg.m_verifyDlg.ListRow(IDC_VERIFY_LIST, 0),
                  (std::vector<std::string>{"设备中存储的数据主动上传", "是", "否"}));
        EXPECT_EQ(m_dlg.m_verifyDlg.ListRow(IDC_VERIFY_LIST, 1),
                  (std::vector<std::string>{"温度上限", "25.5", "30.0"}));
        EXPECT_NE(m_dlg.m_verifyDlg.GetText(IDC_VERIFY_SUMMARY).find("读取运行参数：成功"),
                  std::string::npos);
    });
}

// The verify read gets no reply, so the 400 ms timeout fires. The reply sent after it must change
// nothing.
TEST_F(VerifyTest, ATimeoutNamesTheStepAndALateReplyIsDropped) {
    Run([&] {
        OpenPort();
        ConnectReady();
        ReadRun(SampleRun());
        const size_t boxes = Boxes().size();
        ASSERT_TRUE(Choose(ID_DEVICE_VERIFY));
        AwaitRequest(CMD_READ_RUN);
        // Waits past the 400 ms timeout for the error box that names the read step.
        ASSERT_TRUE(AwaitBoxCount(boxes + 1));
        EXPECT_EQ(Boxes().back().text, "读取运行参数失败：设备应答超时");
        EXPECT_EQ(Boxes().back().icon, win::Icon::Error);
        // The late reply goes to the scratch copy: no box, and the form keeps its values.
        RunParamsRecord late = SampleRun();
        // 999 tenths would show as "99.9", which the ordinary read below confirms.
        late.tempUpper = 999;
        m_terminal.Reply(RunReply(late));
        // Gives the late reply time to be handled before checking that no box was added and the
        // form did not change.
        PumpFor(300ms);
        EXPECT_EQ(Boxes().size(), boxes + 1);
        EXPECT_EQ(Text(IDC_TEMP_UPPER), "25.5");
        // The ordinary read fills the form again.
        ReadRun(late);
        EXPECT_EQ(Text(IDC_TEMP_UPPER), "99.9");
    });
}

// A refused write must stop the write-and-verify sequence before its verification read.
TEST_F(VerifyTest, ARefusedDownloadEndsTheSequence) {
    Run([&] {
        OpenPort();
        ConnectReady();
        ReadRun(SampleRun());
        // "26.0" is expected to encode as 260 tenths in the sent record.
        m_dlg.SetText(IDC_TEMP_UPPER, "26.0");
        const size_t boxes = Boxes().size();
        ASSERT_TRUE(Choose(ID_DEVICE_WRITE_VERIFY));
        RequestFrame write = AwaitRequest(CMD_WRITE_RUN);
        RunParamsRecord sent = RunRecordFromPayload(write.Payload().data());
        EXPECT_EQ(sent.tempUpper, 260);
        // The trailing 0 is the refusal; an accepted write carries 1.
        m_terminal.Reply(Reply({CMD_WRITE_RUN, DATA_TAG, 0}));
        ASSERT_TRUE(AwaitBoxCount(boxes + 1));
        EXPECT_EQ(Boxes().back().text, "下载运行参数失败：设备拒绝了下载");
        EXPECT_EQ(Boxes().back().caption, "下载并校验");
        // Waits 200 ms, then checks that no verification read was requested after the refusal.
        PumpFor(200ms);
        EXPECT_FALSE(m_terminal.TakeRequest().has_value());
    });
}

// A profile that sets only one running field is refused until the running set has been read, and
// then it is laid over the form. Saving then shows two yes/no boxes, both defaulting to No.
TEST_F(VerifyTest, APartialProfileOverAnUnreadSetIsRefusedAndSaveAsksBothQuestions) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qv_verify_test";
    std::filesystem::create_directories(dir);
    const std::string partial = (dir / "partial.toml").string();
    // The profile holds only login_interval, so it cannot fill a running set that was never read.
    std::ofstream(partial) << "format = 1\n[running]\nlogin_interval = 61\n";
    Run([&] {
        OpenPort();
        m_driver.QueueFile(partial);
        ASSERT_TRUE(Choose(ID_FILE_OPEN_PROFILE));
        ASSERT_FALSE(Boxes().empty());
        EXPECT_NE(Boxes().back().text.find("请先\"读取运行参数\""), std::string::npos) << Boxes().back().text;
        // The refusal leaves the form empty and sends nothing to the terminal.
        EXPECT_EQ(Text(IDC_LOGIN_INTERVAL), "");
        EXPECT_EQ(m_terminal.RequestCount(), 0u);

        ConnectReady();
        ReadRun(SampleRun());
        m_driver.QueueFile(partial);
        ASSERT_TRUE(Choose(ID_FILE_OPEN_PROFILE));
        // After a read, the single profile value is laid over the read values.
        EXPECT_EQ(Text(IDC_LOGIN_INTERVAL), "61");

        const size_t boxes = Boxes().size();
        m_dlg.SetText(IDC_TARGET_PORT, "8080");
        m_driver.QueueAnswer(win::Answer::Yes);  // the password
        m_driver.QueueFile((dir / "saved").string());
        ASSERT_TRUE(Choose(ID_FILE_SAVE_PROFILE));
        ASSERT_EQ(Boxes().size(), boxes + 2);
        EXPECT_EQ(Boxes()[boxes].buttons, win::Buttons::YesNo);
        EXPECT_EQ(Boxes()[boxes].defaultAnswer, win::Answer::No);
        EXPECT_EQ(Boxes()[boxes + 1].defaultAnswer, win::Answer::No);
        // Three file dialogs: two opens and this save.
        ASSERT_EQ(m_driver.FileDialogs().size(), 3u);
        EXPECT_EQ(m_driver.FileDialogs().back().pattern, "*.toml");
        // The save dialog offers TOML files and starts in the directory of the profile opened
        // last.
        EXPECT_EQ(m_driver.FileDialogs().back().directory, dir.string());
    });
    // The queued name had no extension, so the file is expected under the .toml name.
    std::ifstream saved(dir / "saved.toml");
    std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("password = \"\""), std::string::npos) << text;
    EXPECT_EQ(text.find("address ="), std::string::npos);
    EXPECT_NE(text.find("login_interval = 61"), std::string::npos);
    // Removes the temporary directory and both profiles once the checks on the saved text are
    // done.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace main_window_test
