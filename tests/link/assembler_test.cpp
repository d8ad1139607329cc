// The frame assembler, fed through a real port: which byte streams yield which dispatched frames.

#include <gtest/gtest.h>

#include <numeric>

#include "tests/link/link_fixture.h"

namespace {

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes RunReply() {
    Bytes data = {CMD_READ_RUN, DATA_TAG};
    for (uint8_t i = 0; i < RUN_PAYLOAD_SIZE; ++i) {
        data.push_back(static_cast<uint8_t>(i + 1));
    }
    return ReplyFrame(data);
}

Bytes ConnectReply(uint8_t ready = 1, uint8_t mode = 1) {
    return ReplyFrame({CMD_CONNECT, DATA_TAG, ready, mode});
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
        EXPECT_EQ(g_linkState.rxCount, after[i].count) << "after piece " << i;
        EXPECT_EQ(g_linkState.rxExpected, after[i].expected) << "after piece " << i;
        EXPECT_EQ(g_linkState.rxPos, g_linkState.rxBuffer + g_linkState.rxCount);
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
    EXPECT_EQ(g_linkState.rxCount, 0);
    EXPECT_EQ(g_linkState.rxExpected, 1);
}

Bytes WithByte(Bytes frame, size_t offset, uint8_t value) {
    frame[offset] = value;
    return frame;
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
        // The false header's offset 7 is an address byte: the real frame's first nine bytes go with
        // it, its tail is hunted through, and only the next frame arrives.
        {"StrayStartByteLosesTheReply", Join({{0x68}, good, run}), {run}},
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

// No time-out in the assembler: a cut frame waits, the next frame's bytes complete it and it fails.
TEST_F(LinkFixture, FrameCutShortIsCompletedByTheNextBytesAndFails) {
    const Bytes run = RunReply();
    const Bytes good = ConnectReply();
    Send(Bytes(run.begin(), run.begin() + 20));
    Drain();
    EXPECT_EQ(g_linkState.rxCount, 20);

    // 28 bytes finish the cut frame: all of one connect reply and 12 of the next; the last four
    // bytes of that one hold no 0x68 and are dropped in the hunt.
    Send(Join({good, good, good}));
    Drain();
    EXPECT_EQ(Dispatched(), std::vector<Bytes>{good});
}

TEST_F(LinkFixture, ClosedPortKeepsAHalfFrameForTheNextBytes) {
    const Bytes run = RunReply();
    Send(Bytes(run.begin(), run.begin() + 30));
    Drain();
    m_port.Close();
    LinkStep(2, &m_port);
    EXPECT_EQ(g_linkState.rxCount, 30);
    ASSERT_TRUE(m_port.Open());
    Send(Bytes(run.begin() + 30, run.end()));
    Drain();
    EXPECT_EQ(Dispatched(), std::vector<Bytes>{run});
}

}  // namespace
