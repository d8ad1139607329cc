// What the main window shows for each reply of the terminal.

#include <cstdlib>

#include "tests/main_window_scripted/main_window_fixture.h"

namespace main_window_test {
namespace {

struct ConnectCase {
    const char* name;
    uint8_t ready;
    uint8_t mode;
    const char* status;
    unsigned buttons;  // after the reply, from all device buttons disabled
};

void PrintTo(const ConnectCase& c, std::ostream* out) {
    *out << c.name;
}

class ConnectOutcomeTest : public MainWindowTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectOutcomeTest, ShowsReadinessAndModeAndSetsTheButtons) {
    const ConnectCase& c = GetParam();
    Run([&] {
        OpenPort();
        Click(IDC_CONNECT);
        EXPECT_EQ(Text(IDC_STATUS), kNotConnected);
        AwaitRequest(CMD_CONNECT);
        // From all buttons off, each code and "no code" end in a different state.
        m_dlg.PostMessage(WM_LINK_BUTTONS, LINK_BUTTONS_NONE, 0);
        ASSERT_TRUE(PumpUntil([&] { return DeviceButtonState() == kNoButtons; }));
        m_terminal.Reply(Reply({CMD_CONNECT, DATA_TAG, c.ready, c.mode}));
        EXPECT_TRUE(PumpUntil([&] { return Text(IDC_STATUS) == c.status; })) << Text(IDC_STATUS);
        // A code posted by the reply is handled after the status text is in place.
        PumpUntil([&] { return DeviceButtonState() == c.buttons; });
        EXPECT_EQ(DeviceButtonState(), c.buttons);
        // The reply ends the wait once its status text is out.
        EXPECT_TRUE(PumpUntil([this] { return m_dlg.m_link.Awaited() == PEND_NONE; }));
        EXPECT_TRUE(Boxes().empty());
    });
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ConnectOutcomeTest,
    ::testing::Values(
        ConnectCase{"NotReadyWorking", 0, 0, "设备已连接\r\n设备未就绪 \r\n设备处于工作模式", kConnectOnly},
        ConnectCase{"NotReadyConfig", 0, 1, "设备已连接\r\n设备未就绪 \r\n设备处于配置模式", kConnectOnly},
        ConnectCase{"NotReadyAbnormal", 0, 2, "设备已连接\r\n设备未就绪 \r\n设备处于异常模式", kConnectOnly},
        ConnectCase{"ReadyWorking", 1, 0, "设备已连接\r\n设备就绪 \r\n设备处于工作模式", kConnectOnly},
        ConnectCase{"ReadyConfig", 0x5A, 1, "设备已连接\r\n设备就绪 \r\n设备处于配置模式", kAllButtons},
        ConnectCase{"ReadyAbnormalKeepsButtons", 1, 0xFF, "设备已连接\r\n设备就绪 \r\n设备处于异常模式",
                    kNoButtons}),
    [](const auto& info) { return std::string(info.param.name); });

struct BoxCase {
    const char* name;
    int button;  // pressed on a connected window to send the request
    uint8_t command;
    std::vector<uint8_t> replyData;
    const char* text;
    const char* caption;
    win::Icon icon;
};

void PrintTo(const BoxCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<uint8_t> WithPayload(std::vector<uint8_t> head, size_t payloadSize) {
    head.resize(head.size() + payloadSize, 0);
    return head;
}

class ResultBoxTest : public MainWindowTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(ResultBoxTest, ShowsTheResultBox) {
    const BoxCase& c = GetParam();
    Run([&] {
        OpenPort();
        ConnectReady();
        m_dlg.m_bRunParamsRead = true;
        m_dlg.SetText(IDC_TERMINAL_ADDRESS, "12345678");
        Click(c.button);
        AwaitRequest(c.command);
        m_terminal.Reply(Reply(c.replyData));
        ASSERT_TRUE(AwaitBoxCount(1));
        EXPECT_EQ(Boxes()[0].text, c.text);
        EXPECT_EQ(Boxes()[0].caption, c.caption);
        EXPECT_EQ(Boxes()[0].icon, c.icon);
        EXPECT_EQ(m_dlg.m_link.Awaited(), PEND_NONE);
    });
}

const BoxCase kBoxCases[] = {
    {"ReadRunSuccess", IDC_READ_RUN, CMD_READ_RUN, WithPayload({CMD_READ_RUN, DATA_TAG}, RUN_PAYLOAD_SIZE),
     "召唤运行参数成功", "上传运行参数", win::Icon::Information},
    {"ReadRunShort", IDC_READ_RUN, CMD_READ_RUN, WithPayload({CMD_READ_RUN, DATA_TAG}, 10),
     "召唤运行参数失败", "上传运行参数", win::Icon::Error},
    {"WriteRunSuccess",
     IDC_WRITE_RUN,
     CMD_WRITE_RUN,
     {CMD_WRITE_RUN, DATA_TAG, 1},
     "运行参数下载成功",
     "下载运行参数",
     win::Icon::Information},
    {"WriteRunFailure",
     IDC_WRITE_RUN,
     CMD_WRITE_RUN,
     {CMD_WRITE_RUN, DATA_TAG, 0},
     "运行参数下载失败",
     "下载运行参数",
     win::Icon::Error},
    {"ReadNetSuccess", IDC_READ_NET, CMD_READ_NET, WithPayload({CMD_READ_NET, DATA_TAG}, NET_PAYLOAD_SIZE),
     "召唤网络参数成功", "上传网络参数", win::Icon::Information},
    {"ReadNetShort", IDC_READ_NET, CMD_READ_NET, WithPayload({CMD_READ_NET, DATA_TAG}, 100),
     "召唤网络参数失败", "上传网络参数", win::Icon::Error},
    {"WriteNetSuccess",
     IDC_WRITE_NET,
     CMD_WRITE_NET,
     {CMD_WRITE_NET, DATA_TAG, 2},
     "网络参数下载成功",
     "下载网络参数",
     win::Icon::Information},
    {"WriteNetFailure",
     IDC_WRITE_NET,
     CMD_WRITE_NET,
     {CMD_WRITE_NET, DATA_TAG, 0},
     "网络参数下载失败",
     "下载网络参数",
     win::Icon::Error},
    {"WorkMode",
     IDC_WORK_MODE,
     CMD_WORK_MODE,
     {CMD_WORK_MODE, DATA_TAG},
     "设备正在复位请稍后。。。",
     "设备复位",
     win::Icon::Information},
};

INSTANTIATE_TEST_SUITE_P(Replies, ResultBoxTest, ::testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

using UnrecognisedReplyTest = MainWindowTest;

TEST_F(UnrecognisedReplyTest, UnknownCodeAndWrongTagDoNothingAndKeepTheTimer) {
    CConfigDlg::SetReplyTimeoutForTesting(1500);
    Run([&] {
        OpenPort();
        ConnectReady();
        Click(IDC_READ_RUN);
        AwaitRequest(CMD_READ_RUN);
        std::vector<uint8_t> runReply = WithPayload({CMD_READ_RUN, 0x00}, RUN_PAYLOAD_SIZE);
        runReply[2 + 6] = 0x01;  // an address the form would show if the reply were decoded
        m_terminal.Reply(Reply({0x55, DATA_TAG, 1}));
        m_terminal.Reply(Reply(runReply));
        // A working-mode reply keeps the pending code and the timer, and its box shows that the
        // two replies before it have been handled.
        m_terminal.Reply(Reply({CMD_WORK_MODE, DATA_TAG}));
        ASSERT_TRUE(AwaitBoxCount(1));
        EXPECT_EQ(Boxes()[0].text, "设备正在复位请稍后。。。");
        EXPECT_EQ(m_dlg.m_link.Awaited(), PEND_READ_RUN);
        EXPECT_EQ(Text(IDC_TERMINAL_ADDRESS), "");
        EXPECT_FALSE(m_dlg.m_bRunParamsRead);
        // The timer still runs: the read times out.
        EXPECT_TRUE(PumpUntil([&] { return Text(IDC_LOG) == "查询运行参数应答超时\r\n"; }, 10s));
        EXPECT_EQ(Boxes().size(), 1u);
    });
}

}  // namespace
}  // namespace main_window_test
