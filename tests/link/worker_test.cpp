// The worker thread over a real port: requests go out, replies are handled, and stopping joins
// even while the worker sits in a window call.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "link/reply.h"
#include "params/console_replies.h"
#include "tests/link/link_fixture.h"
#include "window/headless_window.h"

namespace {

template <typename Condition>
bool WaitFor(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class WorkerTest : public LinkFixture {
protected:
    Bytes RequestFrame(const Bytes& data) { return ReplyFrame(data); }
};

// The console's reply handling against the window recorder.
class ConsoleWorkerTest : public WorkerTest {
protected:
    void SetUp() override {
        WorkerTest::SetUp();
        m_link.SetObserver(&m_replies);
    }

    win::HeadlessWindow m_window;
    TerminalParams m_terminal;
    std::atomic<bool> m_runParamsRead{false};
    ConsoleReplies m_replies{m_link, m_window, m_terminal, m_runParamsRead};
};

TEST_F(WorkerTest, StartsServesRequestsAndStops) {
    m_link.Stop();  // not started: nothing to join
    m_link.Start(&m_port);
    m_link.LinkRequest(REQ_READ_RUN);
    EXPECT_EQ(Sent(14), RequestFrame({CMD_READ_RUN, DATA_TAG}));
    m_link.Stop();
    m_link.Stop();

    // A stopped worker can be started again and picks up where the link stands.
    m_link.State().pendingCode = PEND_NONE;
    m_link.LinkRequest(REQ_READ_NET);
    m_link.Start(&m_port);
    EXPECT_EQ(Sent(14), RequestFrame({CMD_READ_NET, DATA_TAG}));
    m_link.Stop();
}

// The second read goes out only after the first reply was handled and its box dismissed.
TEST_F(ConsoleWorkerTest, NextRequestFollowsTheHandledReply) {
    m_link.LinkRequest(REQ_READ_RUN | REQ_READ_NET);
    m_link.Start(&m_port);

    ASSERT_EQ(Sent(14), RequestFrame({CMD_READ_RUN, DATA_TAG}));
    Bytes reply = {CMD_READ_RUN, DATA_TAG};
    reply.insert(reply.end(), RUN_PAYLOAD_SIZE, 0x00);
    m_pty->Write(ReplyFrame(reply));

    ASSERT_EQ(Sent(14), RequestFrame({CMD_READ_NET, DATA_TAG}));
    auto boxes = m_window.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "召唤运行参数成功");
    EXPECT_TRUE(m_runParamsRead.load());
    EXPECT_TRUE(WaitFor([this] { return m_link.State().pendingCode.load() == PEND_READ_NET; }));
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

// On POSIX an idle worker sleeps without a deadline: each source of work must wake it, or the
// frame below would never go out.
TEST_F(WorkerTest, EachSourceOfWorkWakesTheSleepingWorker) {
    m_link.Start(&m_port);
    auto asleep = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };

    asleep();
    m_link.LinkRequest(REQ_READ_RUN);
    EXPECT_EQ(Sent(14), RequestFrame({CMD_READ_RUN, DATA_TAG}));

    // Working mode awaits no reply, so the next bit follows without another wake-up.
    m_link.State().pendingCode = PEND_NONE;
    m_link.LinkRequest(REQ_WORK_MODE | REQ_READ_NET);
    EXPECT_EQ(Sent(15), RequestFrame({CMD_WORK_MODE, DATA_TAG, 0x00}));
    EXPECT_EQ(Sent(14), RequestFrame({CMD_READ_NET, DATA_TAG}));

    // A bit set while the port is closed goes out when it opens.
    m_port.Close();
    m_link.State().pendingCode = PEND_NONE;
    m_link.LinkRequest(REQ_0F);
    asleep();
    ASSERT_TRUE(m_port.Open());
    EXPECT_EQ(Sent(15), RequestFrame({CMD_0F, DATA_TAG, 0x00}));

    // A cleared pending code, announced by a wake-up, lets the waiting bit go.
    m_link.LinkRequest(REQ_CONNECT);
    asleep();
    m_link.State().pendingCode = PEND_NONE;
    m_link.Wake();
    Bytes connect = {CMD_CONNECT, DATA_TAG};
    connect.resize(22);
    EXPECT_EQ(Sent(34), RequestFrame(connect));

    // Closing the port wakes the worker, which then no longer waits on the closed descriptor.
    asleep();
    uint64_t waits = m_link.Waits();
    m_port.Close();
    EXPECT_TRUE(WaitFor([&] { return m_link.Waits() > waits; }));

    asleep();
    m_link.Stop();  // returns only if the stop woke the worker
}

// A hung-up line reports itself to poll for ever: the worker waits on its wake-ups alone until
// the port is opened again, rather than spinning.
TEST_F(WorkerTest, AHungUpLineIsNotWaitedOnUntilThePortReopens) {
    m_link.Start(&m_port);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m_pty->CloseMaster();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    uint64_t waits = m_link.Waits();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(m_link.Waits() - waits, 1u) << "the worker spins on the hung-up line";

    // The request is written into the dead line and awaited; its timeout would clear it.
    m_link.LinkRequest(REQ_READ_RUN);
    EXPECT_TRUE(WaitFor([this] { return m_link.State().pendingCode.load() == PEND_READ_RUN; }));
    m_link.State().pendingCode = PEND_NONE;

    m_port.Close();
    m_pty = std::make_unique<testing_support::PtyPair>();
    ::setenv("QUORVANE_COM3", m_pty->SlavePath().c_str(), 1);
    ASSERT_TRUE(m_port.Open());
    m_link.LinkRequest(REQ_READ_NET);
    EXPECT_EQ(Sent(14), RequestFrame({CMD_READ_NET, DATA_TAG}));
    // The new line is waited on: a reply arriving on it is handled.
    m_pty->Write(ReplyFrame({CMD_0F, DATA_TAG}));
    EXPECT_TRUE(WaitFor([this] { return Dispatched().size() == 1; }));
}

// A partial frame sets a deadline on the wait, so the silence rule fires with no further byte.
TEST_F(WorkerTest, ThePartialFrameIsGivenUpAfterSilenceWithoutFurtherBytes) {
    m_link.Start(&m_port);
    const Bytes good = ReplyFrame({CMD_CONNECT, DATA_TAG, 1, 1});
    const uint8_t falseHeader[] = {0x68, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x68, 0x20, 0xFF};
    Bytes stream(std::size(falseHeader) + good.size());
    std::copy(good.begin(), good.end(),
              std::copy(std::begin(falseHeader), std::end(falseHeader), stream.begin()));
    m_pty->Write(stream);
    EXPECT_TRUE(WaitFor([&] { return Dispatched() == std::vector<Bytes>{good}; }));
}

}  // namespace
