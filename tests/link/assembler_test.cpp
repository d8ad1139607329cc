// The frame assembler, fed through a real port: which byte streams yield which dispatched frames.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <numeric>
#include <thread>

#include "tests/link/link_fixture.h"

namespace {

Bytes RunReply() {
    Bytes data = {CMD_READ_RUN, DATA_TAG};
    for (uint8_t i = 0; i < RUN_PAYLOAD_SIZE; ++i) {
        data.push_back(static_cast<uint8_t>(i + 1));
    }
    return ReplyFrame(data);
}

Bytes LongReply(uint8_t length) {
    Bytes data(length);
    std::iota(data.begin(), data.end(), uint8_t{0x90});
    data[0] = 0x55;
    data[1] = DATA_TAG;
    return ReplyFrame(data);
}

// Pieces of one reply: 1, 4 and 5 bytes of header, the body in three reads.
TEST_F(LinkFixture, ReplyInPiecesYieldsTheSameFrameAsAtOnce) {
    const Bytes reply = RunReply();
    Send(reply);
    Drain();
    ASSERT_EQ(Dispatched(), std::vector<Bytes>{reply});
    ClearDispatched();

    const size_t pieces[] = {1, 4, 5, 7, 20, reply.size() - 37};
    struct Progress {
        uint16_t count;
        uint16_t expected;
    };
    const Progress after[] = {{1, 9}, {5, 5}, {10, 38}, {17, 31}, {37, 11}, {0, 1}};
    size_t at = 0;
    for (size_t i = 0; i < std::size(pieces); ++i) {
        Send(Bytes(reply.begin() + at, reply.begin() + at + pieces[i]));
        Drain();
        at += pieces[i];
        EXPECT_EQ(m_link.Assembler().held, after[i].count) << "after piece " << i;
        EXPECT_EQ(m_link.Assembler().expected, after[i].expected) << "after piece " << i;
    }
    EXPECT_EQ(Dispatched(), std::vector<Bytes>{reply});
}

TEST_F(LinkFixture, ByteByByteYieldsTheFrame) {
    const Bytes reply = ConnectReply();
    for (uint8_t byte : reply) {
        Send({byte});
        Drain();
    }
    EXPECT_EQ(Dispatched(), std::vector<Bytes>{reply});
}

struct StreamCase {
    const char* name;
    Bytes stream;
    std::vector<Bytes> dispatched;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class AssemblerStreamTest : public LinkFixture, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(AssemblerStreamTest, DispatchesExactlyTheGoodFrames) {
    Send(GetParam().stream);
    Drain();
    EXPECT_EQ(Dispatched(), GetParam().dispatched);
    EXPECT_EQ(m_link.Assembler().held, 0);
    EXPECT_EQ(m_link.Assembler().expected, 1);
}

// A wrong address with the checksum made right for it.
Bytes ForeignAddress() {
    Bytes frame = WithByte(ConnectReply(), 3, 0x89);
    size_t l = frame[FRAME_LENGTH_OFFSET];
    frame[10 + l] = Checksum8(frame.data(), static_cast<uint16_t>(10 + l));
    return frame;
}

std::vector<StreamCase> StreamCases() {
    const Bytes good = ConnectReply();
    const Bytes run = RunReply();
    const size_t cs = good.size() - 2;
    return {
        {"Single", good, {good}},
        {"BackToBack", Join({run, good}), {run, good}},
        {"GarbageBefore", Join({{0x00, 0x16, 0x88, 0xFF, 0x20}, good}), {good}},
        // The false header's offset 7 is an address byte; the search finds the real start right
        // after the stray byte.
        {"StrayStartByteBeforeTheReply", Join({{0x68}, good, run}), {good, run}},
        {"BadChecksum", Join({WithByte(good, cs, static_cast<uint8_t>(good[cs] + 1)), run}), {run}},
        {"BadEndByte", Join({WithByte(good, cs + 1, 0x17), run}), {run}},
        {"BadAddress", Join({ForeignAddress(), run}), {run}},
        {"BadSecondStart", Join({WithByte(good, 7, 0x88), run}), {run}},
        {"ControlZero",
         ReplyFrame({CMD_CONNECT, DATA_TAG, 1, 0}, 0x00),
         {ReplyFrame({CMD_CONNECT, DATA_TAG, 1, 0}, 0x00)}},
        {"ControlFF", ReplyFrame({CMD_0F, DATA_TAG}, 0xFF), {ReplyFrame({CMD_0F, DATA_TAG}, 0xFF)}},
        {"EmptyData", ReplyFrame({}), {ReplyFrame({})}},
        {"LengthLikeEndByte", LongReply(0x16), {LongReply(0x16)}},
        {"Length248", LongReply(248), {LongReply(248)}},
        {"Length255", Join({LongReply(255), good}), {LongReply(255), good}},
    };
}

INSTANTIATE_TEST_SUITE_P(Streams, AssemblerStreamTest, ::testing::ValuesIn(StreamCases()),
                         [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

// A cut frame waits; the next replies' bytes complete it and it fails, but the search through its
// bytes finds the replies it had taken in.
TEST_F(LinkFixture, FrameCutShortIsCompletedByTheNextBytesAndTheRepliesAreFound) {
    const Bytes run = RunReply();
    const Bytes good = ConnectReply();
    Send(Bytes(run.begin(), run.begin() + 20));
    Drain();
    EXPECT_EQ(m_link.Assembler().held, 20);

    // 28 bytes finish the cut frame: all of one connect reply and 12 of the next.
    Send(Join({good, good, good}));
    Drain();
    EXPECT_EQ(Dispatched(), (std::vector<Bytes>{good, good, good}));
    EXPECT_EQ(m_link.Assembler().held, 0);
}

class StallTest : public LinkFixture {
protected:
    // A read that finds nothing, this long after the last byte arrived.
    bool Silence(std::chrono::milliseconds after) {
        return m_link.GiveUpStalledFrame(m_link.Assembler().lastByteAt + after);
    }
};

constexpr auto kStall = std::chrono::milliseconds(LINK_STALL_MS);

// The false frame asks for 267 bytes and swallows the reply; silence gives it up and the reply
// inside it is found.
TEST_F(StallTest, FalseStartAskingForAllBytesGivesUpTheReplyAfterSilence) {
    const Bytes good = ConnectReply();
    Send(Join({{0x68, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x68, 0x20, 0xFF}, good}));
    Drain();
    EXPECT_TRUE(Dispatched().empty());
    EXPECT_EQ(m_link.AssemblerDeadline(), m_link.Assembler().lastByteAt + kStall + LinkClock::duration(1));

    EXPECT_FALSE(Silence(kStall)) << "exactly the stall time is not yet a stall";
    EXPECT_TRUE(Dispatched().empty());
    EXPECT_TRUE(Silence(kStall + std::chrono::milliseconds(1)));
    EXPECT_EQ(Dispatched(), std::vector<Bytes>{good});
    EXPECT_EQ(m_link.Assembler().held, 0);
    EXPECT_EQ(m_link.AssemblerDeadline(), std::nullopt);
}

TEST_F(StallTest, HalfFrameThenAPauseThenAGoodReply) {
    const Bytes run = RunReply();
    const Bytes good = ConnectReply();
    Send(Bytes(run.begin(), run.begin() + 25));
    Drain();
    EXPECT_TRUE(Silence(std::chrono::seconds(2)));
    EXPECT_EQ(m_link.Assembler().held, 0) << "nothing of the half frame is a frame start";
    Send(good);
    Drain();
    EXPECT_EQ(Dispatched(), std::vector<Bytes>{good});
}

// Bytes that arrive with gaps under the stall time make the same frame as before.
TEST_F(StallTest, GapsUnderTheStallTimeKeepTheFrame) {
    const Bytes run = RunReply();
    for (size_t at = 0; at < run.size(); at += 12) {
        Send(Bytes(run.begin() + at, run.begin() + std::min(at + 12, run.size())));
        Drain();
        EXPECT_FALSE(Silence(kStall - std::chrono::milliseconds(1)));
    }
    EXPECT_EQ(Dispatched(), std::vector<Bytes>{run});
}

// Reads that find nothing before the pause is over change nothing; the real receive step after
// the pause gives the frame up.
TEST_F(StallTest, TheReceiveStepGivesUpAfterRealSilence) {
    const Bytes good = ConnectReply();
    Send(Join({{0x68, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x68, 0x20, 0x40}, good}));
    Drain();
    m_link.ReceiveStep(&m_port);
    EXPECT_GT(m_link.Assembler().held, 0);
    while (LinkClock::now() <= *m_link.AssemblerDeadline()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_link.ReceiveStep(&m_port);
    EXPECT_EQ(Dispatched(), std::vector<Bytes>{good});
}

struct NoiseCase {
    const char* name;
    Bytes noise;
};

void PrintTo(const NoiseCase& c, std::ostream* os) {
    *os << c.name;
}

class NoiseBeforeReplyTest : public StallTest, public ::testing::WithParamInterface<NoiseCase> {};

// Noise with frame starts and partial headers, then a reply and the next reply: both are found,
// at once or after the silence that follows them.
TEST_P(NoiseBeforeReplyTest, TheRepliesAreFound) {
    const Bytes run = RunReply();
    const Bytes good = ConnectReply();
    Send(Join({GetParam().noise, run, good}));
    Drain();
    Silence(kStall + std::chrono::milliseconds(1));
    EXPECT_EQ(Dispatched(), (std::vector<Bytes>{run, good}));
    EXPECT_EQ(m_link.Assembler().held, 0);
}

Bytes Text(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

std::vector<NoiseCase> NoiseCases() {
    const Bytes header = {0x68, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x68, 0x20};
    return {
        {"StartBytes", {0x68, 0x68, 0x68}},
        {"HalfHeader", {0x68, 0x88, 0x88, 0x88}},
        {"HeaderWithoutSecondStart", {0x68, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x00, 0x20, 0x02}},
        {"HeaderAndPartOfABody", Join({header, {0x05, 0x02, DATA_TAG}})},
        {"HeaderAskingForMoreThanFollows", Join({header, {0xC8}})},
        {"SecondStartMissing", Join({{0x00, 0x68, 0x88}, header, {0x02, 0x10}})},
        // 'h' is 0x68: a terminal's boot messages are full of false starts.
        {"BootMessages", Text("\r\nchecking flash... ok\r\nhello from the terminal\r\n")},
    };
}

INSTANTIATE_TEST_SUITE_P(Noise, NoiseBeforeReplyTest, ::testing::ValuesIn(NoiseCases()),
                         [](const ::testing::TestParamInfo<NoiseCase>& info) { return info.param.name; });

// The same streams without a port, in chunks of every size, as a fuzz target drives them.
TEST(FeedAssemblerTest, ChunkSizesDoNotChangeTheOutcome) {
    Link link;
    Recorder recorder;
    link.SetObserver(&recorder);
    const Bytes good = ConnectReply();
    const Bytes stream = Join({{0x68, 0x00, 0x68}, RunReply(), {0x68, 0x88, 0x88}, good, good});
    const LinkClock::time_point start = LinkClock::now();
    for (size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        link.ResetAssembler();
        recorder.Clear();
        for (size_t at = 0; at < stream.size(); at += chunk) {
            link.FeedAssembler(stream.data() + at, std::min(chunk, stream.size() - at), start);
        }
        link.GiveUpStalledFrame(start + std::chrono::seconds(1));
        EXPECT_EQ(recorder.Frames(), (std::vector<Bytes>{RunReply(), good, good})) << "chunk " << chunk;
    }
}

TEST_F(LinkFixture, ClosedPortKeepsAHalfFrameForTheNextBytes) {
    const Bytes run = RunReply();
    Send(Bytes(run.begin(), run.begin() + 30));
    Drain();
    m_port.Close();
    m_link.ReceiveStep(&m_port);
    EXPECT_EQ(m_link.Assembler().held, 30);
    ASSERT_TRUE(m_port.Open());
    Send(Bytes(run.begin() + 30, run.end()));
    Drain();
    EXPECT_EQ(Dispatched(), std::vector<Bytes>{run});
}

}  // namespace
