// The worker thread over a real port: requests go out, each source of work wakes it, a lost line is
// not spun on, and stopping joins.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/link/link_fixture.h"

namespace {

class WorkerTest : public LinkFixture {
protected:
    Bytes RequestFrame(const Bytes& data) { return ReplyFrame(data); }
};

TEST_F(WorkerTest, StartsServesRequestsAndStops) {
    m_link.Stop();  // not started: nothing to join
    m_link.Start(&m_port);
    m_link.LinkRequest(REQ_READ_RUN);
    EXPECT_EQ(Sent(14), RequestFrame({CMD_READ_RUN, DATA_TAG}));
    m_link.Stop();
    m_link.Stop();

    // A stopped worker can be started again and picks up where the link stands.
    m_link.EndWait(m_link.Awaited());
    m_link.LinkRequest(REQ_READ_NET);
    m_link.Start(&m_port);
    EXPECT_EQ(Sent(14), RequestFrame({CMD_READ_NET, DATA_TAG}));
    m_link.Stop();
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
    m_link.EndWait(m_link.Awaited());
    m_link.LinkRequest(REQ_WORK_MODE | REQ_READ_NET);
    EXPECT_EQ(Sent(15), RequestFrame({CMD_WORK_MODE, DATA_TAG, 0x00}));
    EXPECT_EQ(Sent(14), RequestFrame({CMD_READ_NET, DATA_TAG}));

    // A bit set while the port is closed goes out when it opens.
    m_port.Close();
    m_link.EndWait(m_link.Awaited());
    m_link.LinkRequest(REQ_0F);
    asleep();
    ASSERT_TRUE(m_port.Open());
    EXPECT_EQ(Sent(15), RequestFrame({CMD_0F, DATA_TAG, 0x00}));

    // Ending the wait from another thread wakes the worker, and the waiting bit goes.
    m_link.LinkRequest(REQ_CONNECT);
    asleep();
    ASSERT_TRUE(m_link.EndWait(PEND_0F));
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
    EXPECT_TRUE(WaitFor([this] { return m_link.Awaited() == PEND_READ_RUN; }));
    m_link.EndWait(m_link.Awaited());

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
