// The request builder and the transmit step: which request goes out when, and what it records.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "tests/link/link_fixture.h"

namespace {

constexpr uint32_t kAllRequests =
    REQ_CONNECT | REQ_READ_RUN | REQ_WRITE_RUN | REQ_0F | REQ_WORK_MODE | REQ_READ_NET | REQ_WRITE_NET;

class RequestTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        m_link.SetPayloadProvider(CMD_WRITE_RUN, StubWriteRun);
        m_link.SetPayloadProvider(CMD_WRITE_NET, StubWriteNet);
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
        m_link.EndWait(m_link.Awaited());
        m_link.LinkRequest(REQ_0F);
        m_link.TransmitStep(&m_port);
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
    m_link.LinkRequest(kAllRequests);
    for (const Expected& e : order) {
        m_link.TransmitStep(&m_port);
        EXPECT_EQ(NextCommand(), e.code);
        EXPECT_EQ(m_link.Awaited(), e.pending) << "code " << int{e.code};
        m_link.EndWait(m_link.Awaited());
    }
    EXPECT_EQ(m_link.Requests(), 0u);
    EXPECT_EQ(m_recorder.Awaited(),
              (Bytes{CMD_0F, CMD_CONNECT, CMD_READ_RUN, CMD_WRITE_RUN, CMD_READ_NET, CMD_WRITE_NET}));
    EXPECT_EQ(m_link.BuildRequest(), 0);
}

TEST_F(RequestTest, OneRequestWhileAReplyIsAwaited) {
    m_link.LinkRequest(REQ_READ_NET);
    m_link.LinkRequest(REQ_READ_RUN);
    m_link.TransmitStep(&m_port);
    EXPECT_EQ(NextCommand(), CMD_READ_RUN);
    for (int i = 0; i < 3; ++i) {
        m_link.TransmitStep(&m_port);
    }
    EXPECT_EQ(m_link.Requests(), REQ_READ_NET);
    EXPECT_EQ(m_link.Awaited(), PEND_READ_RUN);

    m_link.EndWait(m_link.Awaited());
    m_link.TransmitStep(&m_port);
    EXPECT_EQ(NextCommand(), CMD_READ_NET) << "a frame went out while awaiting";
}

TEST_F(RequestTest, WorkModeAwaitsNothingAndTheNextRequestFollows) {
    m_link.LinkRequest(REQ_READ_NET);
    m_link.LinkRequest(REQ_WORK_MODE);
    m_link.TransmitStep(&m_port);
    EXPECT_EQ(NextCommand(), CMD_WORK_MODE);
    EXPECT_EQ(m_link.Awaited(), PEND_NONE);
    EXPECT_TRUE(m_recorder.Awaited().empty());

    m_link.TransmitStep(&m_port);
    EXPECT_EQ(NextCommand(), CMD_READ_NET);
    EXPECT_EQ(m_link.Awaited(), PEND_READ_NET);
    EXPECT_EQ(m_recorder.Awaited(), Bytes{CMD_READ_NET});
}

TEST_F(RequestTest, BitSetTwiceGoesOutOnce) {
    m_link.LinkRequest(REQ_CONNECT);
    m_link.LinkRequest(REQ_CONNECT);
    m_link.TransmitStep(&m_port);
    EXPECT_EQ(NextCommand(), CMD_CONNECT);
    m_link.EndWait(m_link.Awaited());
    m_link.TransmitStep(&m_port);
    ExpectNothingSent();
}

TEST_F(RequestTest, BitsSurviveAClosedPortAndGoOutAfterOpen) {
    m_port.Close();
    m_link.LinkRequest(REQ_READ_RUN);
    m_link.TransmitStep(&m_port);
    EXPECT_EQ(m_link.Requests(), REQ_READ_RUN);
    EXPECT_EQ(m_link.Awaited(), PEND_NONE);
    EXPECT_TRUE(m_recorder.Awaited().empty());

    ASSERT_TRUE(m_port.Open());
    m_link.TransmitStep(&m_port);
    EXPECT_EQ(NextCommand(), CMD_READ_RUN);
    EXPECT_EQ(m_link.Awaited(), PEND_READ_RUN);
}

TEST_F(RequestTest, DownloadWithoutItsBuilderIsDropped) {
    for (uint32_t bit : {REQ_WRITE_RUN, REQ_WRITE_NET}) {
        m_link.SetPayloadProvider(CMD_WRITE_RUN, nullptr);
        m_link.SetPayloadProvider(CMD_WRITE_NET, nullptr);
        m_link.EndWait(m_link.Awaited());
        m_link.LinkRequest(bit);
        m_link.TransmitStep(&m_port);
        EXPECT_EQ(m_link.Requests(), 0u) << "bit " << bit;
        EXPECT_EQ(m_link.Awaited(), PEND_NONE) << "bit " << bit;
        ExpectNothingSent();
    }
    EXPECT_EQ(m_recorder.Awaited(), (Bytes{CMD_0F, CMD_0F})) << "only the two CMD_0F markers await a reply";
}

// A closing window answers the control reads of a download with blanks; a frame built then must
// not reach the terminal.
TEST_F(RequestTest, NoFrameGoesOutOnceTheWorkerIsAskedToStop) {
    m_link.SetPayloadProvider(CMD_WRITE_NET, [this](uint8_t* data) {
        m_link.RequestStop();
        return StubWriteNet(data);
    });
    m_link.LinkRequest(REQ_WRITE_NET);
    m_link.TransmitStep(&m_port);
    m_link.Stop();
    ExpectNothingSent();
}

TEST_F(RequestTest, WithoutAnObserverTheRequestStillGoesOut) {
    m_link.SetObserver(nullptr);
    m_link.LinkRequest(REQ_READ_RUN);
    m_link.TransmitStep(&m_port);
    EXPECT_EQ(NextCommand(), CMD_READ_RUN);
    EXPECT_EQ(m_link.Awaited(), PEND_READ_RUN);
    EXPECT_TRUE(m_recorder.Awaited().empty());
}

TEST_F(RequestTest, ResetClearsRequestsTheWaitAndTheAssembler) {
    m_link.LinkRequest(REQ_CONNECT | REQ_READ_RUN);
    m_link.TransmitStep(&m_port);
    ASSERT_EQ(m_link.Awaited(), PEND_CONNECT);
    const Bytes half = ReplyFrame({CMD_CONNECT, DATA_TAG, 1, 1});
    m_link.FeedAssembler(half.data(), 12, LinkClock::now());
    ASSERT_EQ(m_link.Assembler().held, 12);

    m_link.LinkReset();
    EXPECT_EQ(m_link.Requests(), 0u);
    EXPECT_EQ(m_link.Awaited(), PEND_NONE);
    EXPECT_EQ(m_link.Assembler().held, 0);
    EXPECT_EQ(m_link.Assembler().expected, 1);
    // The rest of the frame is no longer one: nothing from before the reset is dispatched.
    m_link.FeedAssembler(half.data() + 12, half.size() - 12, LinkClock::now());
    EXPECT_TRUE(Dispatched().empty());
}

// Only the wait it names ends: a request that went out since keeps its own.
TEST_F(RequestTest, EndWaitEndsOnlyTheWaitItNames) {
    m_link.LinkRequest(REQ_READ_RUN);
    m_link.TransmitStep(&m_port);
    EXPECT_FALSE(m_link.EndWait(PEND_READ_NET));
    EXPECT_FALSE(m_link.EndWait(PEND_NONE));
    EXPECT_EQ(m_link.Awaited(), PEND_READ_RUN);
    EXPECT_TRUE(m_link.EndWait(PEND_READ_RUN));
    EXPECT_FALSE(m_link.EndWait(PEND_READ_RUN));
    EXPECT_EQ(m_link.Awaited(), PEND_NONE);
}

TEST_F(RequestTest, ACancelledRequestNeverGoesOut) {
    m_link.LinkRequest(REQ_READ_RUN | REQ_READ_NET);
    EXPECT_TRUE(m_link.CancelRequest(REQ_READ_RUN));
    EXPECT_FALSE(m_link.CancelRequest(REQ_READ_RUN));
    EXPECT_EQ(m_link.Requests(), REQ_READ_NET);
    m_link.TransmitStep(&m_port);
    EXPECT_EQ(NextCommand(), CMD_READ_NET);
    // Once taken, a request is no longer waiting to be cancelled.
    EXPECT_FALSE(m_link.CancelRequest(REQ_READ_NET));
    EXPECT_EQ(m_link.Awaited(), PEND_READ_NET);
}

// BuildRequest without a port: its result is the frame length without checksum and end byte.
TEST(BuildRequestTest, ReturnsTenPlusL) {
    struct Case {
        uint32_t bit;
        uint8_t total;
    };
    const Case cases[] = {{REQ_0F, 13},        {REQ_CONNECT, 32},  {REQ_READ_RUN, 12},  {REQ_WRITE_RUN, 66},
                          {REQ_WORK_MODE, 13}, {REQ_READ_NET, 12}, {REQ_WRITE_NET, 190}};
    Link link;
    link.SetPayloadProvider(CMD_WRITE_RUN, StubWriteRun);
    link.SetPayloadProvider(CMD_WRITE_NET, StubWriteNet);
    for (const Case& c : cases) {
        link.EndWait(link.Awaited());
        link.LinkRequest(c.bit);
        EXPECT_EQ(link.BuildRequest(), c.total) << "bit " << c.bit;
        EXPECT_EQ(link.RequestBytes()[FRAME_LENGTH_OFFSET], c.total - FRAME_HEADER_SIZE);
    }
    ASSERT_EQ(link.Awaited(), PEND_WRITE_NET);
    link.LinkRequest(REQ_READ_RUN);
    EXPECT_EQ(link.BuildRequest(), 0);
    EXPECT_EQ(link.Requests(), REQ_READ_RUN);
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

    Link link;
    link.SetPayloadProvider(CMD_WRITE_RUN, StubWriteRun);
    link.SetPayloadProvider(CMD_WRITE_NET, StubWriteNet);

    std::array<std::atomic<uint64_t>, kKinds> setCount{};
    std::array<std::atomic<uint64_t>, kKinds> takeCount{};
    std::atomic<bool> producerDone{false};
    std::atomic<int> overTaken{0};
    std::atomic<int> unknownCodes{0};

    std::thread consumer([&] {
        for (;;) {
            bool finished = producerDone.load();
            if (link.BuildRequest() == 0) {
                if (finished) {
                    return;
                }
                continue;
            }
            uint8_t code = link.RequestBytes()[FRAME_DATA_OFFSET];
            size_t kind = std::find(std::begin(kCodes), std::end(kCodes), code) - std::begin(kCodes);
            if (kind == kKinds) {
                ++unknownCodes;
            } else if (takeCount[kind].fetch_add(1) + 1 > setCount[kind].load()) {
                ++overTaken;
            }
            link.EndWait(link.Awaited());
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
                link.LinkRequest(kBits[kind]);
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
    EXPECT_EQ(link.Requests(), 0u);
    for (size_t kind = 0; kind < kKinds; ++kind) {
        EXPECT_EQ(takeCount[kind].load(), setCount[kind].load()) << "sets of bit " << kBits[kind] << " lost";
    }
}

}  // namespace
