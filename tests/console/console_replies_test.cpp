// Reply handling against the window recorder: status text, button codes, boxes, pending code and
// the reply timer, in the order the worker and the timeout handler rely on.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "console/console_replies.h"
#include "console/session.h"
#include "tests/link/link_fixture.h"
#include "tests/support/headless_window.h"
#include "window/resource.h"

namespace {

using win::RecordedBox;

// Notes the pending code each time a decoder shows its record on the form.
class FormWindow : public win::HeadlessWindow {
public:
    // The link must outlive the window; the fixture declares it first, so it is built before and
    // destroyed after.
    explicit FormWindow(Link& link) : m_link(link) {}

    // Notes what the link awaits at the moment the terminal address field (run record) or the
    // target host field (net record) is written, then stores the text as usual; a later write
    // overwrites the note.
    void SetText(int id, const std::string& text) override {
        if (id == IDC_TERMINAL_ADDRESS) {
            runShownWhile = m_link.Awaited();
        } else if (id == IDC_TARGET_HOST) {
            netShownWhile = m_link.Awaited();
        }
        win::HeadlessWindow::SetText(id, text);
    }

    // Empty until the field is written, so a test can tell whether a decoder filled the form at
    // all.
    std::optional<uint32_t> runShownWhile;
    std::optional<uint32_t> netShownWhile;

private:
    Link& m_link;
};

class ReplyTest : public ::testing::Test {
protected:
    // A request is out: the link built it, which records its pending code and has its observer arm
    // the timer. With PEND_NONE nothing is awaited, though the timer runs.
    void Awaiting(uint32_t pending) {
        // Clears the previous wait first, so cases run in a loop on one fixture start from the
        // same state.
        m_link.EndWait(m_link.Awaited());
        if (pending == PEND_NONE) {
            m_window.SetTimer(TIMER_REPLY, REPLY_TIMEOUT_MS);
            return;
        }
        // Asking for the command by its request bit and building the frame sets the pending code;
        // the asserts stop the test if no frame was built or another code is awaited.
        m_link.LinkRequest(CommandByPending(pending)->requestBit);
        ASSERT_NE(m_link.BuildRequest(), 0);
        ASSERT_EQ(m_link.Awaited(), pending);
    }

    // A good frame arrives whole.
    void Receive(const Bytes& data, uint8_t control = CTRL_REQUEST) {
        Bytes frame = ReplyFrame(data, control);
        // The whole frame goes in one call, so the assembler sees it complete.
        m_link.FeedAssembler(frame.data(), frame.size(), LinkClock::now());
    }

    // Declared first because the window and the replies hold references to it.
    Link m_link;
    FormWindow m_window{m_link};
    TerminalParams m_terminal;
    // Set true by a successful run read in the cases below.
    std::atomic<bool> m_runParamsRead{false};
    ConsoleReplies m_replies{m_link, m_window, m_terminal, m_runParamsRead};
};

// ready and mode are the bytes after the tag in a connect reply; posted lists the wParam of each
// expected button message, in order.
struct ConnectCase {
    uint8_t ready;
    uint8_t mode;
    const char* status;
    std::vector<uintptr_t> posted;
};

// Shows the two bytes when a case fails.
void PrintTo(const ConnectCase& c, std::ostream* os) {
    *os << "ready " << int{c.ready} << " mode " << int{c.mode};
}

class ConnectReplyTest : public ReplyTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectReplyTest, ShowsTheStateAndSwitchesTheButtons) {
    const ConnectCase& c = GetParam();
    Awaiting(PEND_CONNECT);
    Receive({CMD_CONNECT, DATA_TAG, c.ready, c.mode});

    EXPECT_EQ(m_window.GetText(IDC_STATUS), c.status);
    // Every posted message must switch the buttons with lParam 0; only their wParams differ
    // between cases.
    std::vector<uintptr_t> posted;
    for (const auto& message : m_window.Posted()) {
        EXPECT_EQ(message.message, WM_LINK_BUTTONS);
        EXPECT_EQ(message.lParam, 0);
        posted.push_back(message.wParam);
    }
    EXPECT_EQ(posted, c.posted);
    EXPECT_TRUE(m_window.Boxes().empty());
    EXPECT_EQ(m_link.Awaited(), PEND_NONE);
    EXPECT_FALSE(m_window.TimerRunning(TIMER_REPLY));
}

// Any nonzero ready byte reads as ready, and modes 2 and 0xFF both read as abnormal. Each
// not-ready case posts 4; when ready, working mode posts 4, configuration mode posts 2, and an
// abnormal mode posts nothing.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ConnectReplyTest,
    ::testing::Values(ConnectCase{0, 0, "设备已连接\r\n设备未就绪 \r\n设备处于工作模式", {4}},
                      ConnectCase{0, 1, "设备已连接\r\n设备未就绪 \r\n设备处于配置模式", {4}},
                      ConnectCase{0, 2, "设备已连接\r\n设备未就绪 \r\n设备处于异常模式", {4}},
                      ConnectCase{1, 0, "设备已连接\r\n设备就绪 \r\n设备处于工作模式", {4}},
                      ConnectCase{0xFF, 1, "设备已连接\r\n设备就绪 \r\n设备处于配置模式", {2}},
                      ConnectCase{1, 0xFF, "设备已连接\r\n设备就绪 \r\n设备处于异常模式", {}}),
    [](const ::testing::TestParamInfo<ConnectCase>& info) {
        // Names such as Ready255Mode1 show the bytes in decimal.
        return "Ready" + std::to_string(info.param.ready) + "Mode" + std::to_string(info.param.mode);
    });

// The status comes from the connect reply whether it was awaited or not, and a byte the reply lacks
// reads as 0; either way the reply ends what is awaited.
TEST_F(ReplyTest, AConnectReplyShowsItsStateAwaitedOrNot) {
    struct Case {
        uint32_t awaited;
        Bytes data;
        const char* status;
    };
    // The first case awaits a run read, so a connect reply ends even another command's wait; the
    // last case lacks the mode byte.
    const Case cases[] = {
        {PEND_READ_RUN, {CMD_CONNECT, DATA_TAG, 1, 1}, "设备已连接\r\n设备就绪 \r\n设备处于配置模式"},
        {PEND_NONE, {CMD_CONNECT, DATA_TAG, 0, 2}, "设备已连接\r\n设备未就绪 \r\n设备处于异常模式"},
        {PEND_CONNECT, {CMD_CONNECT, DATA_TAG, 1}, "设备已连接\r\n设备就绪 \r\n设备处于工作模式"},
    };
    for (const Case& c : cases) {
        Awaiting(c.awaited);
        Receive(c.data);
        EXPECT_EQ(m_window.GetText(IDC_STATUS), c.status) << c.awaited;
        EXPECT_EQ(m_link.Awaited(), PEND_NONE) << c.awaited;
        EXPECT_FALSE(m_window.TimerRunning(TIMER_REPLY)) << c.awaited;
    }
}

// box is the single message box expected, or none; the After fields give the link, timer and flag
// state once the frame is handled; control replaces the frame's control byte.
struct ReplyCase {
    const char* name;
    Bytes data;
    uint32_t pendingBefore;
    std::optional<RecordedBox> box;
    uint32_t pendingAfter;
    bool timerAfter;
    bool runParamsReadAfter = false;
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
    EXPECT_EQ(m_link.Awaited(), c.pendingAfter);
    EXPECT_EQ(m_window.TimerRunning(TIMER_REPLY), c.timerAfter);
    EXPECT_EQ(m_runParamsRead.load(), c.runParamsReadAfter);
    // None of these replies posts a message or writes the status line.
    EXPECT_TRUE(m_window.Posted().empty());
    EXPECT_EQ(m_window.GetText(IDC_STATUS), "");
}

using win::Icon;
// Texts, captions and icons of the result boxes: one success and one failure for each read or
// write of each record, plus the reset notice.
const RecordedBox kReadRunOk{"召唤运行参数成功", "上传运行参数", Icon::Information};
const RecordedBox kReadRunFailed{"召唤运行参数失败", "上传运行参数", Icon::Error};
const RecordedBox kWriteRunOk{"运行参数下载成功", "下载运行参数", Icon::Information};
const RecordedBox kWriteRunFailed{"运行参数下载失败", "下载运行参数", Icon::Error};
const RecordedBox kReadNetOk{"召唤网络参数成功", "上传网络参数", Icon::Information};
const RecordedBox kReadNetFailed{"召唤网络参数失败", "上传网络参数", Icon::Error};
const RecordedBox kWriteNetOk{"网络参数下载成功", "下载网络参数", Icon::Information};
const RecordedBox kWriteNetFailed{"网络参数下载失败", "下载网络参数", Icon::Error};
const RecordedBox kResetting{"设备正在复位请稍后。。。", "设备复位", Icon::Information};

// Run payloads one byte short and a 10-byte net payload fail the read; a write result of 0, or a
// missing one for the run write, fails, while 0x01 or 0x80 succeeds. A work-mode reply, an unknown
// code, a wrong tag or a frame without its tag leaves the awaited code and the timer as they were,
// though work mode shows the reset box. Code 0F ends the wait without a box.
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

// Fills the payload with 0x30, 0x31 and so on, wrapping after 0x6F back to 0x30, so neighbouring
// bytes differ and a field read from the wrong offset changes the decoded record.
Bytes Counting(uint8_t code, size_t size) {
    Bytes data = {code, DATA_TAG};
    for (size_t i = 0; i < size; ++i) {
        data.push_back(static_cast<uint8_t>(0x30 + i % 64));
    }
    return data;
}

TEST_F(ReplyTest, DecodersFillTheRecordsAndTheFormFromThePayload) {
    Awaiting(PEND_READ_RUN);
    const Bytes run = Counting(CMD_READ_RUN, RUN_PAYLOAD_SIZE);
    Receive(run);
    // The payload begins after the code and tag, hence the offset 2.
    EXPECT_EQ(m_terminal.RunParams, RunRecordFromPayload(run.data() + 2));
    EXPECT_EQ(m_window.runShownWhile, PEND_READ_RUN)
        << "the run decoder runs before the pending code is cleared";

    Awaiting(PEND_READ_NET);
    const Bytes net = Counting(CMD_READ_NET, NET_PAYLOAD_SIZE);
    Receive(net);
    EXPECT_EQ(m_terminal.NetParams, NetRecordFromPayload(net.data() + 2));
    EXPECT_EQ(m_window.netShownWhile, PEND_NONE) << "the net decoder runs after the pending code is cleared";

    // Too short to decode: the record stays as it was.
    Receive({CMD_READ_NET, DATA_TAG});
    // This reply arrives with nothing awaited and still opens the net read failure box, now the
    // last one recorded.
    EXPECT_EQ(m_terminal.NetParams, NetRecordFromPayload(net.data() + 2));
    EXPECT_EQ(m_window.Boxes().back().text, kReadNetFailed.text);
}

// While a result box is open the timeout handler must find nothing awaited; the timer stops
// only once the box is dismissed.
TEST_F(ReplyTest, PendingIsClearedBeforeTheBoxAndTheTimerStoppedAfter) {
    // One read and one write of each record, the last write failing, each received while a run
    // read is awaited; each must open exactly one box.
    const Bytes replies[] = {WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE),
                             {CMD_WRITE_RUN, DATA_TAG, 0x01},
                             WithPayload(CMD_READ_NET, NET_PAYLOAD_SIZE),
                             {CMD_WRITE_NET, DATA_TAG, 0x00}};
    for (const Bytes& reply : replies) {
        int boxes = 0;
        // Runs while the box is shown, so it checks the state at that moment: the wait already
        // ended, the timer not yet stopped.
        m_window.OnMessageBox([&](const RecordedBox&) {
            ++boxes;
            EXPECT_EQ(m_link.Awaited(), PEND_NONE) << "code " << int{reply[0]};
            EXPECT_TRUE(m_window.TimerRunning(TIMER_REPLY)) << "code " << int{reply[0]};
        });
        Awaiting(PEND_READ_RUN);
        Receive(reply);
        EXPECT_EQ(boxes, 1);
        EXPECT_FALSE(m_window.TimerRunning(TIMER_REPLY)) << "code " << int{reply[0]};
    }
    // Set by the run read that opens the loop.
    EXPECT_TRUE(m_runParamsRead.load());
}

TEST_F(ReplyTest, WithoutAnObserverTheAwaitedReplyStillEndsTheWait) {
    // With the observer removed, the replies must still end the wait, but the run-read flag stays
    // unset.
    m_link.SetObserver(nullptr);
    for (const Bytes& reply :
         {Bytes{CMD_CONNECT, DATA_TAG, 1, 1}, WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE)}) {
        // Each reply is awaited by its own command's pending code, looked up by the reply's first
        // byte.
        Awaiting(CommandByCode(reply[0])->pendingCode);
        Receive(reply);
        EXPECT_EQ(m_link.Awaited(), PEND_NONE);
    }
    EXPECT_FALSE(m_runParamsRead.load());
}

// Each command's pending code has its own timeout text; PEND_0F, 6 and all-ones get the generic
// unknown text, and PEND_NONE gives null, with nothing to report.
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
        const char* message = ReplyTimeoutMessage(c.pending);
        ASSERT_NE(message, nullptr) << c.pending;
        EXPECT_STREQ(message, c.message) << c.pending;
    }
    EXPECT_EQ(ReplyTimeoutMessage(PEND_NONE), nullptr);
}

}  // namespace

namespace {

// Armed for CMD_READ_RUN, as a verification step for that command is.
class CaptureTest : public ReplyTest {
protected:
    // Armed before each test, so a run-read reply goes to the capture with this step instead of to
    // the normal handlers.
    void SetUp() override { m_replies.capture.Arm(CMD_READ_RUN, kStep); }

    // Must come back both in the captured reply and as the wParam of the posted message.
    static constexpr uint32_t kStep = 7;
};

TEST_F(CaptureTest, ATakenReplyReachesNeitherTheDecoderNorABox) {
    Awaiting(PEND_READ_RUN);
    const Bytes reply = WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE);
    Receive(reply);
    std::optional<CapturedReply> taken = m_replies.capture.Collect();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->step, kStep);
    // The captured payload leaves out the code and tag bytes.
    EXPECT_EQ(taken->payload, Bytes(reply.begin() + 2, reply.end()));
    ASSERT_EQ(m_window.Posted().size(), 1u);
    EXPECT_EQ(m_window.Posted()[0].message, WM_CAPTURED_REPLY);
    EXPECT_EQ(m_window.Posted()[0].wParam, kStep);
    // An unset note shows the run decoder never wrote the form.
    EXPECT_FALSE(m_window.runShownWhile) << "the form was filled";
    EXPECT_FALSE(m_runParamsRead.load());
    EXPECT_TRUE(m_window.Boxes().empty());
    EXPECT_EQ(m_link.Awaited(), PEND_NONE);
    EXPECT_FALSE(m_window.TimerRunning(TIMER_REPLY));
}

TEST_F(CaptureTest, ALateReplyLeavesTheRequestAwaitedNowAlone) {
    Awaiting(PEND_READ_NET);
    // A run-read reply arrives while a net read is awaited: the capture takes it but leaves the
    // net wait and its timer running.
    Receive(WithPayload(CMD_READ_RUN, RUN_PAYLOAD_SIZE));
    EXPECT_TRUE(m_replies.capture.Collect());
    EXPECT_EQ(m_link.Awaited(), PEND_READ_NET);
    EXPECT_TRUE(m_window.TimerRunning(TIMER_REPLY));
    // A reply the capture declines is handled as ever.
    Receive(WithPayload(CMD_READ_NET, NET_PAYLOAD_SIZE));
    // The net reply then goes through the decoder, shows the success box and ends the wait.
    EXPECT_TRUE(m_window.netShownWhile);
    ASSERT_EQ(m_window.Boxes().size(), 1u);
    EXPECT_EQ(m_window.Boxes()[0].text, "召唤网络参数成功");
    EXPECT_EQ(m_link.Awaited(), PEND_NONE);
}

}  // namespace
