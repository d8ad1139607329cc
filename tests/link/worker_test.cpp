// The worker thread over a real port: requests go out, replies are handled, and stopping joins
// even while the worker sits in a window call.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "link/reply.h"
#include "tests/link/link_fixture.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(5);

template <typename Condition>
bool WaitFor(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool DecodeOk(const uint8_t*, size_t) {
    return true;
}

class WorkerTest : public LinkFixture {
protected:
    Bytes RequestFrame(const Bytes& data) { return ReplyFrame(data); }
};

TEST_F(WorkerTest, StartsServesRequestsAndStops) {
    LinkWorkerStop();  // not started: nothing to join
    LinkWorkerStart(&m_port);
    LinkRequest(REQ_READ_RUN);
    EXPECT_EQ(Sent(14), RequestFrame({CMD_READ_RUN, DATA_TAG}));
    LinkWorkerStop();
    LinkWorkerStop();

    // A stopped worker can be started again and picks up where the link stands.
    g_linkState.pendingCode = PEND_NONE;
    LinkRequest(REQ_READ_NET);
    LinkWorkerStart(&m_port);
    EXPECT_EQ(Sent(14), RequestFrame({CMD_READ_NET, DATA_TAG}));
    LinkWorkerStop();
}

// The second read goes out only after the first reply was handled and its box dismissed.
TEST_F(WorkerTest, NextRequestFollowsTheHandledReply) {
    std::atomic<bool> runParamsRead{false};
    g_linkPeers.dispatch = DispatchReply;
    g_linkPeers.decodeRunParams = DecodeOk;
    g_linkPeers.decodeNetParams = DecodeOk;
    g_linkPeers.runParamsRead = &runParamsRead;
    LinkRequest(REQ_READ_RUN | REQ_READ_NET);
    LinkWorkerStart(&m_port);

    ASSERT_EQ(Sent(14), RequestFrame({CMD_READ_RUN, DATA_TAG}));
    Bytes reply = {CMD_READ_RUN, DATA_TAG};
    reply.insert(reply.end(), RUN_PAYLOAD_SIZE, 0x00);
    m_pty->Write(ReplyFrame(reply));

    ASSERT_EQ(Sent(14), RequestFrame({CMD_READ_NET, DATA_TAG}));
    auto boxes = m_window.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "召唤运行参数成功");
    EXPECT_TRUE(runParamsRead.load());
    EXPECT_TRUE(WaitFor([] { return g_linkState.pendingCode.load() == PEND_READ_NET; }));
    EXPECT_TRUE(m_window.TimerRunning(TIMER_REPLY));
    LinkWorkerStop();
}

// The window cancels its cross-thread calls before it stops the worker; the box hook stands in
// for such a call, blocked until cancelled.
TEST_F(WorkerTest, StopsWhileInsideABlockedWindowCall) {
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
    g_linkPeers.dispatch = DispatchReply;
    LinkWorkerStart(&m_port);
    m_pty->Write(ReplyFrame({CMD_WORK_MODE, DATA_TAG}));
    bool shown = false;
    {
        std::unique_lock lock(mutex);
        shown = changed.wait_for(lock, kDeadline, [&] { return inside; });
        cancelled = true;
    }
    changed.notify_all();
    LinkWorkerStop();

    ASSERT_TRUE(shown) << "no box was shown";
    auto boxes = m_window.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "设备正在复位请稍后。。。");
}

}  // namespace
