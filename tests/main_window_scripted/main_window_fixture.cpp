/*
 * Defines the scripted fixture's members that its header does not: for the fixture's life the
 * terminal's COM entry names the scripted terminal's device, and the helpers open that port,
 * connect to a ready terminal, await each request frame and read the device buttons as bits.
 */
#include "tests/main_window_scripted/main_window_fixture.h"

#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>

namespace main_window_test {

namespace {

std::string ComVariable(int n) {
    return "QUORVANE_COM" + std::to_string(n);
}

}  // namespace

MainWindowTest::MainWindowTest() {
    // Overwrite flag 1 replaces a value an earlier test left.
    setenv(ComVariable(kTerminalCom).c_str(), m_terminal.DevicePath().c_str(), 1);
}

MainWindowTest::~MainWindowTest() {
    // Back to 0 after tests that set their own reply time-out, e.g. 1500.
    CConfigDlg::SetReplyTimeoutForTesting(0);
    unsetenv(ComVariable(kTerminalCom).c_str());
}

void MainWindowTest::SelectPort(int comNumber) {
    m_dlg.SetCurSel(IDC_PORT_LIST, comNumber - 1);
}

void MainWindowTest::OpenPort() {
    SelectPort(kTerminalCom);
    Click(IDC_OPEN_PORT);
    EXPECT_EQ(Text(IDC_OPEN_PORT), "关闭串口");
}

RequestFrame MainWindowTest::AwaitRequest(uint8_t command) {
    std::optional<RequestFrame> frame;
    // At most one frame per poll; the assignment keeps the frame that ended the wait.
    bool arrived = PumpUntil([&] { return (frame = m_terminal.TakeRequest()).has_value(); });
    EXPECT_TRUE(arrived) << "no request for command " << int(command);
    if (!frame) {
        return {};
    }
    EXPECT_EQ(frame->Command(), command);
    return *frame;
}

void MainWindowTest::ConnectReady() {
    Click(IDC_CONNECT);
    AwaitRequest(CMD_CONNECT);
    m_terminal.Reply(Reply({CMD_CONNECT, DATA_TAG, 1, 1}));
    EXPECT_TRUE(PumpUntil([this] { return DeviceButtonState() == kAllButtons; }));
}

unsigned MainWindowTest::DeviceButtonState() {
    unsigned state = 0;
    for (unsigned i = 0; i < std::size(kDeviceButtons); ++i) {
        if (m_dlg.IsEnabled(kDeviceButtons[i])) {
            // Bit i is kDeviceButtons[i], e.g. IDC_CONNECT at index 4 gives 0x10.
            state |= 1u << i;
        }
    }
    return state;
}

}  // namespace main_window_test
