// Reply handling against the window recorder: status text, button codes, boxes, pending code and
// the reply timer, in the order the worker and the timeout handler rely on.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "link/reply.h"
#include "tests/link/link_fixture.h"
#include "window/resource.h"

namespace {

using win::RecordedBox;

// What the latest stub call saw. calls keeps counting across calls until SetUp resets the struct.
struct DecoderCall {
    const uint8_t* payload = nullptr;
    size_t size = 0;
    uint32_t pendingCode = 0;
    int calls = 0;
};
// Globals, because the stubs are plain function pointers with no context to write into.
DecoderCall g_runCall;
DecoderCall g_netCall;

// The real decoders fail on a reply shorter than their payload; these do the same.
bool StubDecodeRun(const uint8_t* payload, size_t size) {
    // Records the pending code at the moment of the call, so a test can tell whether decoding came
    // before or after the wait was cleared.
    g_runCall = {payload, size, g_linkState.pendingCode.load(), g_runCall.calls + 1};
    return size >= RUN_PAYLOAD_SIZE;
}

bool StubDecodeNet(const uint8_t* payload, size_t size) {
    g_netCall = {payload, size, g_linkState.pendingCode.load(), g_netCall.calls + 1};
    return size >= NET_PAYLOAD_SIZE;
}

class ReplyTest : public ::testing::Test {
protected:
    // Resets the link first, then gives dispatch a recording window and a fresh set of peers. Any
    // peer not set here stays at its LinkPeers default.
    void SetUp() override {
        LinkReset();
        g_runCall = {};
        g_netCall = {};
        g_pConfigDlg = &m_window;
        g_linkPeers = LinkPeers{};
        g_linkPeers.dispatch = DispatchReply;
        g_linkPeers.decodeRunParams = StubDecodeRun;
        g_linkPeers.decodeNetParams = StubDecodeNet;
        g_linkPeers.runParamsRead = &m_runParamsRead;
    }

    // Clears the window pointer and peers so a later test never reaches this destroyed window or
    // these stubs.
    void TearDown() override {
        g_pConfigDlg = nullptr;
        g_linkPeers = LinkPeers{};
    }

    // A request is out: its pending code is recorded and the timer armed, as the builder does.
    void Awaiting(uint32_t pending) {
        g_linkState.pendingCode = pending;
        m_window.SetTimer(TIMER_REPLY, REPLY_TIMEOUT_MS);
    }

    // Puts a good frame into the assembler's buffer and dispatches it.
    void Receive(const Bytes& data, uint8_t control = CTRL_REQUEST) {
        Bytes frame = ReplyFrame(data, control);
        // DispatchReply reads the frame from g_linkState.rxBuffer rather than from an argument, so
        // the bytes are copied there first. The frame must fit the buffer.
        std::memcpy(g_linkState.rxBuffer, frame.data(), frame.size());
        DispatchReply(g_linkState);
    }

    win::HeadlessWindow m_window;
    // Set by dispatch only after a successful run-parameter read: the ReadRun case sets it, while
    // ReadRunShort and a missing decoder leave it false.
    std::atomic<bool> m_runParamsRead{false};
};

// Code, tag, then size copies of fill. For example, WithPayload(CMD_WRITE_RUN, 1, 0) gives
// {CMD_WRITE_RUN, DATA_TAG, 0}. Passing another tag builds a wrong-tag frame.
Bytes WithPayload(uint8_t code, size_t size, uint8_t fill = 0x31, uint8_t tag = DATA_TAG) {
    Bytes data = {code, tag};
    data.insert(data.end(), size, fill);
    return data;
}

struct ConnectCase {
    uint8_t ready;
    uint8_t mode;
    const char* status;
    // The wParam of each WM_LINK_BUTTONS message expected, in order; the case with mode 0xFF
    // expects none.
    std::vector<uintptr_t> posted;
};

void PrintTo(const ConnectCase& c, std::ostream* os) {
    *os << "ready " << int{c.ready} << " mode " << int{c.mode};
}

class ConnectReplyTest : public ReplyTest, public ::testing::WithParamInterface<ConnectCase> {};

// Whatever ready and mode say, a connect reply ends the wait, stops the timer and opens no box.
// Its only output is the status text and the button messages.
TEST_P(ConnectReplyTest, ShowsTheStateAndSwitchesTheButtons) {
    const ConnectCase& c = GetParam();
    Awaiting(PEND_CONNECT);
    Receive({CMD_CONNECT, DATA_TAG, c.ready, c.mode});

    EXPECT_EQ(m_window.GetText(IDC_STATUS), c.status);
    std::vector<uintptr_t> posted;
    for (const auto& message : m_window.Posted()) {
        EXPECT_EQ(message.message, WM_LINK_BUTTONS);
        EXPECT_EQ(message.lParam, 0);
        posted.push_back(message.wParam);
    }
    EXPECT_EQ(posted, c.posted);
    EXPECT_TRUE(m_window.Boxes().empty());
    EXPECT_EQ(g_linkState.pendingCode.load(), PEND_NONE);
    EXPECT_FALSE(m_window.TimerRunning(TIMER_REPLY));
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ConnectReplyTest,
    ::testing::Values(ConnectCase{0, 0, "设备已连接\r\n设备未就绪 \r\n设备处于工作模式", {4}},
                      ConnectCase{0, 1, "设备已连接\r\n设备未就绪 \r\n设备处于配置模式", {4}},
                      ConnectCase{0, 2, "设备已连接\r\n设备未就绪 \r\n设备处于异常模式", {4}},
                      ConnectCase{1, 0, "设备已连接\r\n设备就绪 \r\n设备处于工作模式", {4}},
                      ConnectCase{0xFF, 1, "设备已连接\r\n设备就绪 \r\n设备处于配置模式", {2}},
                      ConnectCase{1, 0xFF, "设备已连接\r\n设备就绪 \r\n设备处于异常模式", {}}),
    [](const ::testing::TestParamInfo<ConnectCase>& info) {
        // ready prints as a number, so 0xFF gives "Ready255Mode1". Each ready and mode pair is
        // distinct, which keeps the names unique.
        return "Ready" + std::to_string(info.param.ready) + "Mode" + std::to_string(info.param.mode);
    });

struct ReplyCase {
    const char* name;
    Bytes data;
    uint32_t pendingBefore;
    // nullopt means the reply must open no box at all.
    std::optional<RecordedBox> box;
    uint32_t pendingAfter;
    // Whether the reply timer is still running after dispatch. It stays on exactly where the wait
    // was left in place.
    bool timerAfter;
    bool runParamsReadAfter = false;
    // Overridden only for a frame whose length leaves out the tag.
    uint8_t control = CTRL_REQUEST;
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplyCaseTest : public ReplyTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyCaseTest, ActsAsTheCodeSays) {
    const ReplyCase& c = GetParam();
    Awaiting(c.pendingBefore);
    Receive(c.data, c.control);

    auto boxes = m_window.Boxes();
    if (c.box) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.box->text);
        EXPECT_EQ(boxes[0].caption, c.box->caption);
        EXPECT_EQ(boxes[0].icon, c.box->icon);
    } else {
        EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ(g_linkState.pendingCode.load(), c.pendingAfter);
    EXPECT_EQ(m_window.TimerRunning(TIMER_REPLY), c.timerAfter);
    EXPECT_EQ(m_runParamsRead.load(), c.runParamsReadAfter);
    EXPECT_TRUE(m_window.Posted().empty());
    // Only connect replies write status text or post messages, so every other code must leave both
    // untouched.
    EXPECT_EQ(m_window.GetText(IDC_STATUS), "");
}

using win::Icon;
// Expected text, caption and icon per outcome. Success and failure of one command share a caption
// and differ in text and icon.
const RecordedBox kReadRunOk{"召唤运行参数成功", "上传运行参数", Icon::Information};
const RecordedBox kReadRunFailed{"召唤运行参数失败", "上传运行参数", Icon::Error};
const RecordedBox kWriteRunOk{"运行参数下载成功", "下载运行参数", Icon::Information};
const RecordedBox kWriteRunFailed{"运行参数下载失败", "下载运行参数", Icon::Error};
const RecordedBox kReadNetOk{"召唤网络参数成功", "上传网络参数", Icon::Information};
const RecordedBox kReadNetFailed{"召唤网络参数失败", "上传网络参数", Icon::Error};
const RecordedBox kWriteNetOk{"网络参数下载成功", "下载网络参数", Icon::Information};
const RecordedBox kWriteNetFailed{"网络参数下载失败", "下载网络参数", Icon::Error};
const RecordedBox kResetting{"设备正在复位请稍后。。。", "设备复位", Icon::Information};

// A write result byte counts as success when nonzero (0x01 and 0x80 alike) and as failure when
// zero or absent. Work mode shows its box but keeps the wait and timer. Code 0F ends the wait
// silently. Unknown codes and bad tags change nothing.
INSTANTIATE_TEST_SUITE_P(
    Codes, ReplyCaseTest,
    ::testing::Values(
        ReplyCase{"ReadRun", WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE), PEND_READ_RUN, kReadRunOk,
                  PEND_NONE, false, true},
        ReplyCase{"ReadRunShort", WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE - 1), PEND_READ_RUN,
                  kReadRunFailed, PEND_NONE, false},
        ReplyCase{"WriteRun", {CMD_WRITE_RUN, DATA_TAG, 0x01}, PEND_WRITE_RUN, kWriteRunOk, PEND_NONE, false},
        ReplyCase{"WriteRunFailed",
                  {CMD_WRITE_RUN, DATA_TAG, 0x00},
                  PEND_WRITE_RUN,
                  kWriteRunFailed,
                  PEND_NONE,
                  false},
        // Without its result byte a download is not confirmed.
        ReplyCase{
            "WriteRunNoResult", {CMD_WRITE_RUN, DATA_TAG}, PEND_WRITE_RUN, kWriteRunFailed, PEND_NONE, false},
        ReplyCase{"ReadNet", WithPayload(CMD_READ_NET, NET_PAYLOAD_SIZE), PEND_READ_NET, kReadNetOk,
                  PEND_NONE, false},
        ReplyCase{"ReadNetShort", WithPayload(CMD_READ_NET, 10), PEND_READ_NET, kReadNetFailed, PEND_NONE,
                  false},
        ReplyCase{"WriteNet", {CMD_WRITE_NET, DATA_TAG, 0x80}, PEND_WRITE_NET, kWriteNetOk, PEND_NONE, false},
        ReplyCase{"WriteNetFailed",
                  {CMD_WRITE_NET, DATA_TAG, 0x00},
                  PEND_WRITE_NET,
                  kWriteNetFailed,
                  PEND_NONE,
                  false},
        // Another command's reply is handled like the awaited one.
        ReplyCase{"WriteNetWhileReadRunAwaited",
                  {CMD_WRITE_NET, DATA_TAG, 0x01},
                  PEND_READ_RUN,
                  kWriteNetOk,
                  PEND_NONE,
                  false},
        ReplyCase{"WorkModeKeepsTheAwaitedReply",
                  {CMD_WORK_MODE, DATA_TAG},
                  PEND_READ_RUN,
                  kResetting,
                  PEND_READ_RUN,
                  true},
        ReplyCase{"Code0F", {CMD_0F, DATA_TAG}, PEND_CONNECT, std::nullopt, PEND_NONE, false},
        ReplyCase{"UnknownCode", {0x05, DATA_TAG, 0x01}, PEND_READ_RUN, std::nullopt, PEND_READ_RUN, true},
        ReplyCase{"WrongTag", WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE, 0x31, 0xEA), PEND_READ_RUN,
                  std::nullopt, PEND_READ_RUN, true},
        // L = 1 with the checksum landing on 0xEB: the tag is not part of the frame.
        ReplyCase{"NoTagInFrame", {CMD_0F}, PEND_CONNECT, std::nullopt, PEND_CONNECT, true, false, 0xDB},
        ReplyCase{"UnknownWhileNothingAwaited", {0x7E, DATA_TAG}, PEND_NONE, std::nullopt, PEND_NONE, false}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

// Both decoders receive a pointer into rxBuffer just past the code and tag, plus the payload size
// that actually arrived. The run decoder runs while the wait is still set; the net decoder runs
// after it has been cleared.
TEST_F(ReplyTest, DecodersGetThePayloadAndTheBytesThatArrived) {
    Awaiting(PEND_READ_RUN);
    Receive(WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE));
    EXPECT_EQ(g_runCall.payload, g_linkState.rxBuffer + FRAME_DATA_OFFSET + 2);
    EXPECT_EQ(g_runCall.size, RUN_PAYLOAD_SIZE);
    EXPECT_EQ(g_runCall.pendingCode, PEND_READ_RUN)
        << "the run decoder runs before the pending code is cleared";

    Awaiting(PEND_READ_NET);
    Receive(WithPayload(CMD_READ_NET, NET_PAYLOAD_SIZE));
    EXPECT_EQ(g_netCall.payload, g_linkState.rxBuffer + FRAME_DATA_OFFSET + 2);
    EXPECT_EQ(g_netCall.size, NET_PAYLOAD_SIZE);
    EXPECT_EQ(g_netCall.pendingCode, PEND_NONE) << "the net decoder runs after the pending code is cleared";

    // A read-net reply with no payload still reaches the decoder, with size 0, which the stub then
    // fails.
    Receive({CMD_READ_NET, DATA_TAG});
    EXPECT_EQ(g_netCall.size, 0u);
}

// Without a decoder each read reports failure, and the run-read flag stays false.
TEST_F(ReplyTest, DecoderNotSetCountsAsFailure) {
    g_linkPeers.decodeRunParams = nullptr;
    g_linkPeers.decodeNetParams = nullptr;
    Receive(WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE));
    Receive(WithPayload(CMD_READ_NET, NET_PAYLOAD_SIZE));
    auto boxes = m_window.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, kReadRunFailed.text);
    EXPECT_EQ(boxes[1].text, kReadNetFailed.text);
    EXPECT_FALSE(m_runParamsRead.load());
}

// While a result box is open the timeout handler must find nothing awaited; the timer stops
// only once the box is dismissed.
TEST_F(ReplyTest, PendingIsClearedBeforeTheBoxAndTheTimerStoppedAfter) {
    // All four are awaited as PEND_READ_RUN; replies to other commands are handled as if awaited.
    // The read-run reply sets the flag checked at the end.
    const Bytes replies[] = {WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE),
                             {CMD_WRITE_RUN, DATA_TAG, 0x01},
                             WithPayload(CMD_READ_NET, NET_PAYLOAD_SIZE),
                             {CMD_WRITE_NET, DATA_TAG, 0x00}};
    for (const Bytes& reply : replies) {
        int boxes = 0;
        // Runs while the box is showing. By then the wait must already be PEND_NONE, so a timeout
        // firing meanwhile finds nothing, and the timer must still be running.
        m_window.OnMessageBox([&](const RecordedBox&) {
            ++boxes;
            EXPECT_EQ(g_linkState.pendingCode.load(), PEND_NONE) << "code " << int{reply[0]};
            EXPECT_TRUE(m_window.TimerRunning(TIMER_REPLY)) << "code " << int{reply[0]};
        });
        Awaiting(PEND_READ_RUN);
        Receive(reply);
        EXPECT_EQ(boxes, 1);
        // Only after the box returns is the timer stopped.
        EXPECT_FALSE(m_window.TimerRunning(TIMER_REPLY)) << "code " << int{reply[0]};
    }
    EXPECT_TRUE(m_runParamsRead.load());
}

// With no window, nothing shows, but dispatch still clears the wait for each reply and still sets
// the run-read flag.
TEST_F(ReplyTest, WithoutAWindowTheReplyStillEndsTheWait) {
    g_pConfigDlg = nullptr;
    for (const Bytes& reply :
         {Bytes{CMD_CONNECT, DATA_TAG, 1, 1}, WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE)}) {
        g_linkState.pendingCode = PEND_CONNECT;
        Receive(reply);
        EXPECT_EQ(g_linkState.pendingCode.load(), PEND_NONE);
    }
    EXPECT_TRUE(m_runParamsRead.load());
}

TEST(ReplyTimeoutMessageTest, NamesTheAwaitedCommand) {
    struct Case {
        uint32_t pending;
        const char* message;
    };
    const Case cases[] = {
        {PEND_CONNECT, "连接设备应答超时\r\n"},
        {PEND_READ_RUN, "查询运行参数应答超时\r\n"},
        {PEND_WRITE_RUN, "下载运行参数应答超时\r\n"},
        {PEND_WRITE_NET, "下载网络参数应答超时\r\n"},
        {PEND_READ_NET, "查询网络参数应答超时\r\n"},
        {PEND_0F, "未知错误超时\r\n"},
        {6, "未知错误超时\r\n"},
        {0xFFFFFFFF, "未知错误超时\r\n"},
    };
    for (const Case& c : cases) {
        // PEND_0F, 6 and 0xFFFFFFFF fall to the same fallback text.
        const char* message = ReplyTimeoutMessage(c.pending);
        ASSERT_NE(message, nullptr) << c.pending;
        EXPECT_STREQ(message, c.message) << c.pending;
    }
    // With nothing awaited there is no timeout message at all.
    EXPECT_EQ(ReplyTimeoutMessage(PEND_NONE), nullptr);
}

}  // namespace

namespace {

// Copies of every reply the capture takes, cleared in CaptureTest::SetUp.
std::vector<Bytes> g_captured;

// Takes the replies to CMD_READ_RUN only, as a verification step armed for that command does.
bool CaptureReadRun(const uint8_t* data, size_t length) {
    // Returning false declines the reply so dispatch handles it as usual; true takes it away from
    // normal handling.
    if (data[0] != CMD_READ_RUN) {
        return false;
    }
    // The test expects the copy to equal the frame data from the code byte onward, so length
    // covers code, tag and payload.
    g_captured.emplace_back(data, data + length);
    return true;
}

class CaptureTest : public ReplyTest {
protected:
    void SetUp() override {
        ReplyTest::SetUp();
        g_captured.clear();
        g_linkPeers.captureReply = CaptureReadRun;
    }
};

// A taken reply still ends the wait and stops the timer, but the decoder, the run-read flag and
// any box are all bypassed.
TEST_F(CaptureTest, ATakenReplyReachesNeitherTheDecoderNorABox) {
    Awaiting(PEND_READ_RUN);
    Receive(WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE));
    ASSERT_EQ(g_captured.size(), 1u);
    EXPECT_EQ(g_captured[0], WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE));
    EXPECT_EQ(g_runCall.calls, 0);
    EXPECT_FALSE(m_runParamsRead.load());
    EXPECT_TRUE(m_window.Boxes().empty());
    EXPECT_EQ(g_linkState.pendingCode.load(), PEND_NONE);
    EXPECT_FALSE(m_window.TimerRunning(TIMER_REPLY));
}

// A read-run reply taken while read-net is awaited leaves both the wait and the timer as they
// were.
TEST_F(CaptureTest, ALateReplyLeavesTheRequestAwaitedNowAlone) {
    Awaiting(PEND_READ_NET);
    Receive(WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE));
    EXPECT_EQ(g_captured.size(), 1u);
    EXPECT_EQ(g_linkState.pendingCode.load(), PEND_READ_NET);
    EXPECT_TRUE(m_window.TimerRunning(TIMER_REPLY));
    // A reply the capture declines is handled as ever.
    Receive(WithPayload(CMD_READ_NET, NET_PAYLOAD_SIZE));
    // The declined read-net reply reaches its decoder once and ends the wait normally.
    EXPECT_EQ(g_netCall.calls, 1);
    ASSERT_EQ(m_window.Boxes().size(), 1u);
    EXPECT_EQ(m_window.Boxes()[0].text, "召唤网络参数成功");
    EXPECT_EQ(g_linkState.pendingCode.load(), PEND_NONE);
}

}  // namespace
