// The request builder and the transmit step: which request goes out when, and what it records.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "tests/link/link_fixture.h"

namespace {

size_t StubWriteRun(uint8_t* data) {
    data[0] = CMD_WRITE_RUN;
    data[1] = DATA_TAG;
    std::fill(data + 2, data + RUN_WRITE_DATA_SIZE, 0x11);
    return RUN_WRITE_DATA_SIZE;
}

size_t StubWriteNet(uint8_t* data) {
    data[0] = CMD_WRITE_NET;
    data[1] = DATA_TAG;
    std::fill(data + 2, data + NET_WRITE_DATA_SIZE, 0x22);
    return NET_WRITE_DATA_SIZE;
}

constexpr uint32_t kAllRequests =
    REQ_CONNECT | REQ_READ_RUN | REQ_WRITE_RUN | REQ_0F | REQ_WORK_MODE | REQ_READ_NET | REQ_WRITE_NET;

class RequestTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        g_linkPeers.writeRunData = StubWriteRun;
        g_linkPeers.writeNetData = StubWriteNet;
    }

    // The next whole frame the engine wrote, read by its L.
    Bytes NextFrame() {
        Bytes frame = Sent(FRAME_HEADER_SIZE);
        if (frame.size() != FRAME_HEADER_SIZE) {
            return frame;
        }
        Bytes rest = Sent(frame[FRAME_LENGTH_OFFSET] + 2u);
        frame.insert(frame.end(), rest.begin(), rest.end());
        return frame;
    }

    // The command code of the next frame, -1 when no whole frame came.
    int NextCommand() {
        Bytes frame = NextFrame();
        return frame.size() > FRAME_DATA_OFFSET + 1 ? frame[FRAME_DATA_OFFSET] : -1;
    }

    // Nothing went out before this point: a CMD_0F request now is the very next frame on the line.
    void ExpectNothingSent() {
        g_linkState.pendingCode = PEND_NONE;
        LinkRequest(REQ_0F);
        LinkStep(3, &m_port);
        EXPECT_EQ(NextCommand(), CMD_0F) << "another frame went out first";
    }
};

TEST_F(RequestTest, TakesBitsInPriorityOrder) {
    struct Expected {
        uint8_t code;
        uint32_t pending;
    };
    const Expected order[] = {
        {CMD_0F, PEND_0F},
        {CMD_CONNECT, PEND_CONNECT},
        {CMD_READ_RUN, PEND_READ_RUN},
        {CMD_WRITE_RUN, PEND_WRITE_RUN},
        {CMD_WORK_MODE, PEND_NONE},
        {CMD_READ_NET, PEND_READ_NET},
        {CMD_WRITE_NET, PEND_WRITE_NET},
    };
    g_linkState.requestFlags.fetch_or(kAllRequests);
    for (const Expected& e : order) {
        LinkStep(3, &m_port);
        EXPECT_EQ(NextCommand(), e.code);
        EXPECT_EQ(g_linkState.pendingCode.load(), e.pending) << "code " << int{e.code};
        g_linkState.pendingCode = PEND_NONE;
    }
    EXPECT_EQ(g_linkState.requestFlags.load(), 0u);
    EXPECT_EQ(m_window.TimerArmCount(TIMER_REPLY), 6u);
    EXPECT_EQ(BuildRequest(), 0);
}

TEST_F(RequestTest, OneRequestWhileAReplyIsAwaited) {
    LinkRequest(REQ_READ_NET);
    LinkRequest(REQ_READ_RUN);
    LinkStep(3, &m_port);
    EXPECT_EQ(NextCommand(), CMD_READ_RUN);
    for (int i = 0; i < 3; ++i) {
        LinkStep(3, &m_port);
    }
    EXPECT_EQ(g_linkState.requestFlags.load(), REQ_READ_NET);
    EXPECT_EQ(g_linkState.pendingCode.load(), PEND_READ_RUN);

    g_linkState.pendingCode = PEND_NONE;
    LinkStep(3, &m_port);
    EXPECT_EQ(NextCommand(), CMD_READ_NET) << "a frame went out while awaiting";
}

TEST_F(RequestTest, WorkModeAwaitsNothingAndTheNextRequestFollows) {
    LinkRequest(REQ_READ_NET);
    LinkRequest(REQ_WORK_MODE);
    LinkStep(3, &m_port);
    EXPECT_EQ(NextCommand(), CMD_WORK_MODE);
    EXPECT_EQ(g_linkState.pendingCode.load(), PEND_NONE);
    EXPECT_EQ(m_window.TimerArmCount(TIMER_REPLY), 0u);

    LinkStep(3, &m_port);
    EXPECT_EQ(NextCommand(), CMD_READ_NET);
    EXPECT_EQ(g_linkState.pendingCode.load(), PEND_READ_NET);
    EXPECT_EQ(m_window.TimerArmCount(TIMER_REPLY), 1u);
    EXPECT_TRUE(m_window.TimerRunning(TIMER_REPLY));
}

TEST_F(RequestTest, BitSetTwiceGoesOutOnce) {
    LinkRequest(REQ_CONNECT);
    LinkRequest(REQ_CONNECT);
    LinkStep(3, &m_port);
    EXPECT_EQ(NextCommand(), CMD_CONNECT);
    g_linkState.pendingCode = PEND_NONE;
    LinkStep(3, &m_port);
    ExpectNothingSent();
}

TEST_F(RequestTest, BitsSurviveAClosedPortAndGoOutAfterOpen) {
    m_port.Close();
    LinkRequest(REQ_READ_RUN);
    LinkStep(3, &m_port);
    EXPECT_EQ(g_linkState.requestFlags.load(), REQ_READ_RUN);
    EXPECT_EQ(g_linkState.pendingCode.load(), PEND_NONE);
    EXPECT_EQ(m_window.TimerArmCount(TIMER_REPLY), 0u);

    ASSERT_TRUE(m_port.Open());
    LinkStep(3, &m_port);
    EXPECT_EQ(NextCommand(), CMD_READ_RUN);
    EXPECT_EQ(g_linkState.pendingCode.load(), PEND_READ_RUN);
}

TEST_F(RequestTest, DownloadWithoutItsBuilderIsDropped) {
    for (uint32_t bit : {REQ_WRITE_RUN, REQ_WRITE_NET}) {
        g_linkPeers.writeRunData = nullptr;
        g_linkPeers.writeNetData = nullptr;
        g_linkState.pendingCode = PEND_NONE;
        LinkRequest(bit);
        LinkStep(3, &m_port);
        EXPECT_EQ(g_linkState.requestFlags.load(), 0u) << "bit " << bit;
        EXPECT_EQ(g_linkState.pendingCode.load(), PEND_NONE) << "bit " << bit;
        ExpectNothingSent();
    }
    EXPECT_EQ(m_window.TimerArmCount(TIMER_REPLY), 2u) << "only the two CMD_0F markers arm the timer";
}

// A closing window answers the control reads of a download with blanks; a frame built then must
// not reach the terminal.
TEST_F(RequestTest, NoFrameGoesOutOnceTheWorkerIsAskedToStop) {
    g_linkPeers.writeNetData = [](uint8_t* data) {
        LinkWorkerRequestStop();
        return StubWriteNet(data);
    };
    LinkRequest(REQ_WRITE_NET);
    LinkStep(3, &m_port);
    LinkWorkerStop();
    ExpectNothingSent();
}

TEST_F(RequestTest, NoWindowArmsNoTimerButTheRequestGoesOut) {
    g_pConfigDlg = nullptr;
    LinkRequest(REQ_READ_RUN);
    LinkStep(3, &m_port);
    EXPECT_EQ(NextCommand(), CMD_READ_RUN);
    EXPECT_EQ(g_linkState.pendingCode.load(), PEND_READ_RUN);
    EXPECT_EQ(m_window.TimerArmCount(TIMER_REPLY), 0u);
}

TEST_F(RequestTest, LinkStepRunsOnlyItsOperationsAndNeedsAPort) {
    LinkRequest(REQ_READ_RUN);
    LinkStep(3, nullptr);
    LinkStep(0, nullptr);
    LinkStep(1, &m_port);
    LinkStep(4, &m_port);
    EXPECT_EQ(g_linkState.requestFlags.load(), REQ_READ_RUN);
    EXPECT_EQ(g_linkState.pendingCode.load(), PEND_NONE);

    g_linkState.pendingCode = PEND_CONNECT;
    g_linkState.rxCount = 5;
    g_linkState.rxExpected = 5;
    g_linkState.rxBuffer[3] = 0x88;
    LinkStep(0, &m_port);
    EXPECT_EQ(g_linkState.requestFlags.load(), 0u);
    EXPECT_EQ(g_linkState.pendingCode.load(), PEND_NONE);
    EXPECT_EQ(g_linkState.rxPos, g_linkState.rxBuffer);
    EXPECT_EQ(g_linkState.rxCount, 0);
    EXPECT_EQ(g_linkState.rxExpected, 1);
    EXPECT_EQ(g_linkState.rxBuffer[3], 0);
}

// BuildRequest without a port: its result is the frame length without checksum and end byte.
TEST(BuildRequestTest, ReturnsTenPlusL) {
    struct Case {
        uint32_t bit;
        uint8_t total;
    };
    const Case cases[] = {{REQ_0F, 13},        {REQ_CONNECT, 32},  {REQ_READ_RUN, 12},  {REQ_WRITE_RUN, 66},
                          {REQ_WORK_MODE, 13}, {REQ_READ_NET, 12}, {REQ_WRITE_NET, 190}};
    LinkReset();
    g_pConfigDlg = nullptr;
    g_linkPeers = LinkPeers{};
    g_linkPeers.writeRunData = StubWriteRun;
    g_linkPeers.writeNetData = StubWriteNet;
    for (const Case& c : cases) {
        g_linkState.pendingCode = PEND_NONE;
        LinkRequest(c.bit);
        EXPECT_EQ(BuildRequest(), c.total) << "bit " << c.bit;
        EXPECT_EQ(g_linkState.txBuffer[FRAME_LENGTH_OFFSET], c.total - FRAME_HEADER_SIZE);
    }
    g_linkState.pendingCode = PEND_READ_RUN;
    LinkRequest(REQ_READ_RUN);
    EXPECT_EQ(BuildRequest(), 0);
    EXPECT_EQ(g_linkState.requestFlags.load(), REQ_READ_RUN);
    g_linkPeers = LinkPeers{};
}

// The window thread sets bits while a consumer takes them. A bit is set again only once its last
// set was taken, so every set must be matched by exactly one take: a set lost in the race between
// reading and clearing the word shows as a take that never comes.
TEST(BuildRequestTest, NoBitSetConcurrentlyIsLost) {
    constexpr uint32_t kBits[] = {REQ_0F,        REQ_CONNECT,  REQ_READ_RUN, REQ_WRITE_RUN,
                                  REQ_WORK_MODE, REQ_READ_NET, REQ_WRITE_NET};
    constexpr uint8_t kCodes[] = {CMD_0F,        CMD_CONNECT,  CMD_READ_RUN, CMD_WRITE_RUN,
                                  CMD_WORK_MODE, CMD_READ_NET, CMD_WRITE_NET};
    constexpr size_t kKinds = std::size(kBits);
    constexpr int kSets = 20000;

    LinkReset();
    g_pConfigDlg = nullptr;
    g_linkPeers = LinkPeers{};
    g_linkPeers.writeRunData = StubWriteRun;
    g_linkPeers.writeNetData = StubWriteNet;

    std::array<std::atomic<uint64_t>, kKinds> setCount{};
    std::array<std::atomic<uint64_t>, kKinds> takeCount{};
    std::atomic<bool> producerDone{false};
    std::atomic<int> overTaken{0};
    std::atomic<int> unknownCodes{0};

    std::thread consumer([&] {
        for (;;) {
            bool finished = producerDone.load();
            if (BuildRequest() == 0) {
                if (finished) {
                    return;
                }
                continue;
            }
            uint8_t code = g_linkState.txBuffer[FRAME_DATA_OFFSET];
            size_t kind = std::find(std::begin(kCodes), std::end(kCodes), code) - std::begin(kCodes);
            if (kind == kKinds) {
                ++unknownCodes;
            } else if (takeCount[kind].fetch_add(1) + 1 > setCount[kind].load()) {
                ++overTaken;
            }
            g_linkState.pendingCode = PEND_NONE;
        }
    });

    // Waits for the consumer only when every bit is outstanding; five seconds without a take
    // there means the outstanding bits were lost.
    std::mt19937 random(12345);
    int sets = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    uint64_t takesSeen = 0;
    while (sets < kSets) {
        size_t first = random() % kKinds;
        bool set = false;
        for (size_t i = 0; i < kKinds && !set; ++i) {
            size_t kind = (first + i) % kKinds;
            if (takeCount[kind].load() == setCount[kind].load()) {
                setCount[kind].fetch_add(1);
                LinkRequest(kBits[kind]);
                ++sets;
                set = true;
            }
        }
        if (set) {
            continue;
        }
        uint64_t takes = 0;
        for (const auto& count : takeCount) {
            takes += count.load();
        }
        auto now = std::chrono::steady_clock::now();
        if (takes != takesSeen) {
            takesSeen = takes;
            lastProgress = now;
        } else if (now - lastProgress > std::chrono::seconds(5)) {
            break;
        }
        std::this_thread::yield();
    }
    producerDone = true;
    consumer.join();

    EXPECT_EQ(sets, kSets) << "the consumer stopped taking: bits were lost";
    EXPECT_EQ(overTaken.load(), 0);
    EXPECT_EQ(unknownCodes.load(), 0);
    EXPECT_EQ(g_linkState.requestFlags.load(), 0u);
    for (size_t kind = 0; kind < kKinds; ++kind) {
        EXPECT_EQ(takeCount[kind].load(), setCount[kind].load()) << "sets of bit " << kBits[kind] << " lost";
    }
    g_linkPeers = LinkPeers{};
}

}  // namespace
