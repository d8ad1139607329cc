// The console's reply handling on the link's worker over a real port: the next request waits for
// the handled reply, and stopping joins even while the worker sits in a window call.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "console/console_replies.h"
#include "console/session.h"
#include "tests/link/link_fixture.h"
#include "tests/support/headless_window.h"

namespace {

// The console's reply handling against the window recorder.
class ConsoleWorkerTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        m_link.SetObserver(&m_replies);
    }

    win::HeadlessWindow m_window;
    TerminalParams m_terminal;
    std::atomic<bool> m_runParamsRead{false};
    ConsoleReplies m_replies{m_link, m_window, m_terminal, m_runParamsRead};
};

// The second read goes out only after the first reply was handled and its box dismissed.
TEST_F(ConsoleWorkerTest, NextRequestFollowsTheHandledReply) {
    m_link.LinkRequest(REQ_READ_RUN | REQ_READ_NET);
    m_link.Start(&m_port);

    ASSERT_EQ(Sent(14), ReplyFrame({CMD_READ_RUN, DATA_TAG}));
    Bytes reply = {CMD_READ_RUN, DATA_TAG};
    reply.insert(reply.end(), RUN_PAYLOAD_SIZE, 0x00);
    m_pty->Write(ReplyFrame(reply));

    ASSERT_EQ(Sent(14), ReplyFrame({CMD_READ_NET, DATA_TAG}));
    auto boxes = m_window.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "召唤运行参数成功");
    EXPECT_TRUE(m_runParamsRead.load());
    EXPECT_TRUE(WaitFor([this] { return m_link.Awaited() == PEND_READ_NET; }));
    EXPECT_TRUE(m_window.TimerRunning(TIMER_REPLY));
    m_link.Stop();
}

// The window cancels its cross-thread calls before it stops the worker; the box hook stands in
// for such a call, blocked until cancelled.
TEST_F(ConsoleWorkerTest, StopsWhileInsideABlockedWindowCall) {
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool cancelled = false;
    m_window.OnMessageBox([&](const win::RecordedBox&) {
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return cancelled; });
    });
    m_link.Start(&m_port);
    m_pty->Write(ReplyFrame({CMD_WORK_MODE, DATA_TAG}));
    bool shown = false;
    {
        std::unique_lock lock(mutex);
        shown = changed.wait_for(lock, kWaitLimit, [&] { return inside; });
        cancelled = true;
    }
    changed.notify_all();
    m_link.Stop();

    ASSERT_TRUE(shown) << "no box was shown";
    auto boxes = m_window.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "设备正在复位请稍后。。。");
}

}  // namespace
