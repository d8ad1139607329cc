// Opening and closing the port from the main window, and what the window tells the technician
// when the port does not open.

#include <QComboBox>
#include <cstdlib>

#include "tests/main_window_scripted/main_window_fixture.h"

namespace main_window_test {
namespace {

using PortTest = MainWindowTest;

// One failed open: the entry chosen and a piece the error box's details must contain.
struct FailureCase {
    const char* name;
    int comNumber;  // 0: nothing selected
    std::string detailsMustSay;
};

TEST_F(PortTest, FailedOpenTellsWhyAndKeepsTheDeviceButtonsOff) {
    // COM5 names a path that does not exist, for the missing-device cases.
    setenv("QUORVANE_COM5", "/dev/quorvane-missing", 1);
    // Another program holds the terminal's port.
    CSerialPort holder;
    holder.SetParams(kTerminalCom, 8, 0, 0, 4800);
    ASSERT_TRUE(holder.Open());

    // Cases run in order on one window: the unselected case comes first, before any SelectPort,
    // and pairs sharing a COM number check two parts of one message.
    const FailureCase cases[] = {
        {"nothing selected", 0, "没有选择串口"},
        {"missing device", 5, "COM5 对应的设备 /dev/quorvane-missing 不存在"},
        {"missing device, how to pin one", 5, "QUORVANE_COM5=/dev/ttyUSB0"},
        {"held by another program", kTerminalCom, "正被其他程序占用"},
        {"held by another program, which device", kTerminalCom, m_terminal.DevicePath()},
    };
    Run([&] {
        for (const FailureCase& c : cases) {
            SCOPED_TRACE(c.name);
            // 0 leaves the selection alone; as the first case, nothing is selected yet.
            if (c.comNumber != 0) {
                SelectPort(c.comNumber);
            }
            // Counted before the click, so exactly one new box is expected per failed open.
            size_t shown = Boxes().size();
            Click(IDC_OPEN_PORT);
            ASSERT_EQ(Boxes().size(), shown + 1);
            const win::MessageBoxRequest& box = Boxes().back();
            EXPECT_EQ(box.text, "串口打开失败");
            EXPECT_EQ(box.caption, "串口提示");
            EXPECT_EQ(box.icon, win::Icon::Error);
            EXPECT_NE(box.details.find(c.detailsMustSay), std::string::npos) << box.details;
            // After every failure the caption still offers opening, the list stays usable and all
            // device buttons stay off.
            EXPECT_EQ(Text(IDC_OPEN_PORT), "打开串口");
            EXPECT_TRUE(m_dlg.IsEnabled(IDC_PORT_LIST));
            EXPECT_EQ(DeviceButtonState(), kNoButtons);
        }
        // Once the other program lets go, the same entry opens.
        holder.Close();
        Click(IDC_OPEN_PORT);
        EXPECT_EQ(Text(IDC_OPEN_PORT), "关闭串口");
    });
    // Removed after Run so later tests do not see COM5 mapped.
    unsetenv("QUORVANE_COM5");
}

// Entry index 9 must open as COM10, lock the list and let a connect request reach the terminal.
TEST_F(PortTest, TheTenthEntryIsComTen) {
    setenv("QUORVANE_COM10", m_terminal.DevicePath().c_str(), 1);
    Run([&] {
        SelectPort(10);
        Click(IDC_OPEN_PORT);
        ASSERT_EQ(Text(IDC_OPEN_PORT), "关闭串口");
        // An open port disables the list, so the port cannot change while open.
        EXPECT_FALSE(m_dlg.IsEnabled(IDC_PORT_LIST));
        Click(IDC_CONNECT);
        AwaitRequest(CMD_CONNECT);
    });
    unsetenv("QUORVANE_COM10");
}

TEST_F(PortTest, EachPortEntryShowsItsDeviceWhenTheListDropsDown) {
    setenv("QUORVANE_COM9", "/dev/quorvane-nine", 1);
    Run([&] {
        auto* combo = dynamic_cast<QComboBox*>(Widget(IDC_PORT_LIST));
        ASSERT_NE(combo, nullptr);
        auto toolTip = [combo](int com) {
            // Entry com - 1 carries COM com's tooltip.
            return combo->itemData(com - 1, Qt::ToolTipRole).toString().toStdString();
        };
        // The tooltips are checked only after the list drops down.
        combo->showPopup();
        EXPECT_EQ(toolTip(kTerminalCom), "COM3 对应 " + m_terminal.DevicePath());
        EXPECT_EQ(toolTip(9), "COM9 对应 /dev/quorvane-nine");
        combo->hidePopup();

        // A device plugged in or pinned while the program runs shows at the next drop-down.
        setenv("QUORVANE_COM9", "/dev/quorvane-other", 1);
        combo->showPopup();
        EXPECT_EQ(toolTip(9), "COM9 对应 /dev/quorvane-other");
        combo->hidePopup();
    });
    // Removed after Run so later tests do not see COM9 mapped.
    unsetenv("QUORVANE_COM9");
}

// The device link's controls from start to end of the program.
struct StateStep {
    // What happens, the action that causes it, and the caption, list state, button bits and status
    // text expected after it.
    const char* event;
    std::function<void(MainWindowTest&)> action;
    const char* caption;
    bool portListEnabled;
    unsigned buttons;
    std::string status;
};

// Clicks "连接设备" and answers with the given readiness and mode.
std::function<void(MainWindowTest&)> ConnectReply(uint8_t ready, uint8_t mode) {
    // ready and mode are copied into the lambda, so it outlives this call.
    return [ready, mode](MainWindowTest& t) {
        t.Click(IDC_CONNECT);
        t.AwaitRequest(CMD_CONNECT);
        t.m_terminal.Reply(MainWindowTest::Reply({CMD_CONNECT, DATA_TAG, ready, mode}));
    };
}

using ControlStateTest = MainWindowTest;

TEST_F(ControlStateTest, FollowsTheEventsFromStartToEnd) {
    const std::string readyConfig = "设备已连接\r\n设备就绪 \r\n设备处于配置模式";
    const std::string notReady = "设备已连接\r\n设备未就绪 \r\n设备处于工作模式";
    const std::string readyWork = "设备已连接\r\n设备就绪 \r\n设备处于工作模式";
    const std::string readyAbnormal = "设备已连接\r\n设备就绪 \r\n设备处于异常模式";
    // Steps run in order on one window, each starting from the state the one before left.
    const StateStep steps[] = {
        {"window initialised", [](MainWindowTest&) {}, "打开串口", true, kNoButtons, kNotConnected},
        {"failed open, nothing selected", [](MainWindowTest& t) { t.Click(IDC_OPEN_PORT); }, "打开串口", true,
         kNoButtons, kNotConnected},
        {"port opened",
         [](MainWindowTest& t) {
             t.SelectPort(kTerminalCom);
             t.Click(IDC_OPEN_PORT);
         },
         "关闭串口", false, kConnectOnly, kNotConnected},
        {"connect reply: ready, configuration mode", ConnectReply(1, 1), "关闭串口", false, kAllButtons,
         readyConfig},
        {"1043 clicked",
         [](MainWindowTest& t) {
             // A new connect click puts the status back to not connected but leaves the buttons as
             // they were.
             t.Click(IDC_CONNECT);
             t.AwaitRequest(CMD_CONNECT);
         },
         "关闭串口", false, kAllButtons, kNotConnected},
        {"connect reply: not ready",
         [](MainWindowTest& t) {
             // Only the reply here; the previous step already took the request.
             t.m_terminal.Reply(MainWindowTest::Reply({CMD_CONNECT, DATA_TAG, 0, 0}));
         },
         "关闭串口", false, kConnectOnly, notReady},
        {"connect reply: ready, configuration mode again", ConnectReply(1, 1), "关闭串口", false, kAllButtons,
         readyConfig},
        {"connect reply: ready, abnormal mode keeps the buttons", ConnectReply(1, 7), "关闭串口", false,
         kAllButtons, readyAbnormal},
        {"connect reply: ready, working mode", ConnectReply(1, 0), "关闭串口", false, kConnectOnly,
         readyWork},
        {"connect reply: ready, configuration mode once more", ConnectReply(1, 1), "关闭串口", false,
         kAllButtons, readyConfig},
        {"1018 clicked",
         [](MainWindowTest& t) {
             // The work-mode request leaves only connect on and the status back to not connected.
             t.Click(IDC_WORK_MODE);
             t.AwaitRequest(CMD_WORK_MODE);
         },
         "关闭串口", false, kConnectOnly, kNotConnected},
        {"port closed", [](MainWindowTest& t) { t.Click(IDC_OPEN_PORT); }, "打开串口", true, kNoButtons,
         kNotConnected},
    };
    Run([&] {
        for (const StateStep& step : steps) {
            SCOPED_TRACE(step.event);
            step.action(*this);
            // The wait's result is ignored; the checks after it report what differs if it times
            // out.
            PumpUntil([&] { return DeviceButtonState() == step.buttons && Text(IDC_STATUS) == step.status; });
            EXPECT_EQ(DeviceButtonState(), step.buttons);
            EXPECT_EQ(Text(IDC_STATUS), step.status);
            EXPECT_EQ(Text(IDC_OPEN_PORT), step.caption);
            // The list is usable only while the port is closed.
            EXPECT_EQ(m_dlg.IsEnabled(IDC_PORT_LIST), step.portListEnabled);
        }
    });
}

}  // namespace
}  // namespace main_window_test
