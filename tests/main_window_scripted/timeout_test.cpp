// The reply timeout: the log box message for each pending code, and how it meets late replies,
// replies to other commands and a port closed under a pending request.

#include "params/run_params.h"
#include "tests/main_window_scripted/main_window_fixture.h"

namespace main_window_test {
namespace {

// Short enough to run every case, long enough for a reply to beat it when a test needs that.
constexpr unsigned kShortTimeoutMs = 300;

class ReplyTimeoutTest : public MainWindowTest {
public:
    ReplyTimeoutTest() { CConfigDlg::SetReplyTimeoutForTesting(kShortTimeoutMs); }

    bool AwaitLog(const std::string& text) {
        return PumpUntil([&] { return Text(IDC_LOG) == text; });
    }
};

struct TimeoutCase {
    const char* name;
    std::function<void(MainWindowTest&)> request;
    uint8_t command;
    const char* message;
};

TEST_F(ReplyTimeoutTest, EachPendingCodeWritesItsMessageInPlaceOfTheLog) {
    const TimeoutCase cases[] = {
        {"connect", [](MainWindowTest& t) { t.Click(IDC_CONNECT); }, CMD_CONNECT, "连接设备应答超时\r\n"},
        {"read running parameters", [](MainWindowTest& t) { t.Click(IDC_READ_RUN); }, CMD_READ_RUN,
         "查询运行参数应答超时\r\n"},
        {"download running parameters",
         [](MainWindowTest& t) {
             t.m_dlg.m_bRunParamsRead = true;
             t.m_dlg.SetText(IDC_TERMINAL_ADDRESS, "0000abcd");
             t.Click(IDC_WRITE_RUN);
         },
         CMD_WRITE_RUN, "下载运行参数应答超时\r\n"},
        {"download network parameters", [](MainWindowTest& t) { t.Click(IDC_WRITE_NET); }, CMD_WRITE_NET,
         "下载网络参数应答超时\r\n"},
        {"read network parameters", [](MainWindowTest& t) { t.Click(IDC_READ_NET); }, CMD_READ_NET,
         "查询网络参数应答超时\r\n"},
        // No control of the console asks for this command.
        {"command 0F", [](MainWindowTest& t) { t.m_dlg.m_link.LinkRequest(REQ_0F); }, CMD_0F,
         "未知错误超时\r\n"},
    };
    Run([&] {
        OpenPort();
        ConnectReady();
        for (const TimeoutCase& c : cases) {
            SCOPED_TRACE(c.name);
            // What the technician typed, and the previous message, are replaced, not appended to.
            m_dlg.SetText(IDC_LOG, "typed by the technician\r\n");
            c.request(*this);
            AwaitRequest(c.command);
            ASSERT_TRUE(AwaitLog(c.message)) << Text(IDC_LOG);
            EXPECT_EQ(m_dlg.m_strLog, c.message);
            EXPECT_EQ(m_dlg.m_link.Awaited(), PEND_NONE);
        }
        EXPECT_TRUE(Boxes().empty());
    });
}

TEST_F(ReplyTimeoutTest, ClearButtonEmptiesTheLogAndALaterTimeoutWritesIntoIt) {
    Run([&] {
        OpenPort();
        Click(IDC_CONNECT);
        AwaitRequest(CMD_CONNECT);
        m_dlg.SetText(IDC_LOG, "old text");
        Click(IDC_CLEAR_LOG);
        EXPECT_EQ(Text(IDC_LOG), "");
        EXPECT_TRUE(AwaitLog("连接设备应答超时\r\n"));
        // A timed-out connect leaves the status text the connect button wrote.
        EXPECT_EQ(Text(IDC_STATUS), kNotConnected);
    });
}

TEST_F(ReplyTimeoutTest, AReplyAfterItsTimeoutIsStillHandledInFull) {
    Run([&] {
        OpenPort();
        ConnectReady();
        Click(IDC_READ_RUN);
        AwaitRequest(CMD_READ_RUN);
        ASSERT_TRUE(AwaitLog("查询运行参数应答超时\r\n"));

        std::vector<uint8_t> reply{CMD_READ_RUN, DATA_TAG};
        reply.resize(2 + RUN_PAYLOAD_SIZE, 0);
        reply[2 + 6] = 0x01;  // address 0xabcdef01, least significant byte first
        reply[2 + 7] = 0xEF;
        reply[2 + 8] = 0xCD;
        reply[2 + 9] = 0xAB;
        m_terminal.Reply(Reply(reply));
        ASSERT_TRUE(AwaitBoxCount(1));
        EXPECT_EQ(Boxes()[0].text, "召唤运行参数成功");
        EXPECT_EQ(Text(IDC_TERMINAL_ADDRESS), "abcdef01");
        EXPECT_TRUE(m_dlg.m_bRunParamsRead);
        EXPECT_EQ(Text(IDC_LOG), "查询运行参数应答超时\r\n");
    });
}

TEST_F(ReplyTimeoutTest, AReplyToAnotherCommandEndsTheWait) {
    // Long enough for the replies below to come first even on a slow, instrumented build.
    const unsigned timeoutMs = 1000;
    CConfigDlg::SetReplyTimeoutForTesting(timeoutMs);
    Run([&] {
        OpenPort();
        ConnectReady();
        Click(IDC_READ_RUN);
        AwaitRequest(CMD_READ_RUN);
        m_terminal.Reply(Reply({CMD_0F, DATA_TAG}));
        ASSERT_TRUE(PumpUntil([this] { return m_dlg.m_link.Awaited() == PEND_NONE; }));
        // The next request goes out at once, and the read never times out.
        Click(IDC_READ_NET);
        AwaitRequest(CMD_READ_NET);
        m_terminal.Reply(Reply({CMD_WRITE_NET, DATA_TAG, 1}));
        ASSERT_TRUE(AwaitBoxCount(1));
        PumpFor(std::chrono::milliseconds(2 * timeoutMs));
        EXPECT_EQ(Text(IDC_LOG), "");
        // The awaited reply, coming later, is handled in full all the same.
        std::vector<uint8_t> late{CMD_READ_RUN, DATA_TAG};
        late.resize(2 + RUN_PAYLOAD_SIZE, 0);
        m_terminal.Reply(Reply(late));
        ASSERT_TRUE(AwaitBoxCount(2));
        EXPECT_EQ(Boxes()[1].text, "召唤运行参数成功");
        EXPECT_TRUE(m_dlg.m_bRunParamsRead);
    });
}

// The worker sleeps while the reply is awaited; the timeout, once it has cleared the pending code,
// wakes it for the bit set meanwhile.
TEST_F(ReplyTimeoutTest, ABitSetWhileAReplyIsAwaitedGoesOutAfterItsTimeout) {
    Run([&] {
        OpenPort();
        ConnectReady();
        Click(IDC_READ_RUN);
        AwaitRequest(CMD_READ_RUN);
        Click(IDC_READ_NET);
        EXPECT_TRUE(AwaitLog("查询运行参数应答超时\r\n"));
        AwaitRequest(CMD_READ_NET);
    });
}

TEST_F(ReplyTimeoutTest, ClosingThePortKeepsThePendingTimeoutAndTheWaitingRequest) {
    Run([&] {
        OpenPort();
        ConnectReady();
        Click(IDC_READ_RUN);
        AwaitRequest(CMD_READ_RUN);
        Click(IDC_READ_NET);  // waits behind the pending read
        Click(IDC_OPEN_PORT);
        ASSERT_EQ(Text(IDC_OPEN_PORT), "打开串口");
        size_t sent = m_terminal.RequestCount();
        EXPECT_TRUE(AwaitLog("查询运行参数应答超时\r\n"));
        // Nothing goes out while the port is closed, not even once nothing is awaited.
        PumpFor(100ms);
        EXPECT_EQ(m_terminal.RequestCount(), sent);
        Click(IDC_OPEN_PORT);
        AwaitRequest(CMD_READ_NET);
    });
}

}  // namespace
}  // namespace main_window_test
