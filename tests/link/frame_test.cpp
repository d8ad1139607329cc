// Frame layout and checksum, and the request frames exactly as they leave the port.

#include <gtest/gtest.h>

#include <numeric>

#include "link/frame.h"
#include "tests/link/link_fixture.h"

namespace {

Bytes Hex(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) {
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

// The request header up to the length byte: start byte, six address bytes of 0x88, a second start
// byte, then control 0x20.
const Bytes kHeader = Hex({0x68, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x68, 0x20});

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Traced: 0xFF + 0x01 = 0x100 gives 0x00; adding 0x80 + 0x80 makes 0x200, again 0x00; adding 0x7F
// makes 0x27F, so 0x7F; a thousand 0x01 bytes give 1000 mod 256 = 232.
TEST(Checksum8Test, SumsWithCarryDropped) {
    const uint8_t bytes[] = {0xFF, 0x01, 0x80, 0x80, 0x7F};
    EXPECT_EQ(Checksum8(bytes, 0), 0);
    EXPECT_EQ(Checksum8(bytes, 2), 0x00);
    EXPECT_EQ(Checksum8(bytes, 4), 0x00);
    EXPECT_EQ(Checksum8(bytes, 5), 0x7F);
    Bytes many(1000, 0x01);
    EXPECT_EQ(Checksum8(many.data(), 1000), static_cast<uint8_t>(1000 % 256));
}

// The buffer is one byte longer than the header and prefilled with 0xAA, so any write past the
// header changes that last byte.
TEST(FrameTest, HeaderWriterLeavesLengthZero) {
    uint8_t frame[FRAME_HEADER_SIZE + 1];
    std::fill(std::begin(frame), std::end(frame), 0xAA);
    EXPECT_EQ(WriteRequestHeader(frame), FRAME_HEADER_SIZE);
    EXPECT_EQ(Bytes(frame, frame + FRAME_HEADER_SIZE), Concat(kHeader, {0x00}));
    EXPECT_EQ(frame[FRAME_HEADER_SIZE], 0xAA) << "wrote past the header";
}

// Receiver sums offsets 0..9+L, sender 8..9+L; the fixed bytes add up to 0x400.
TEST(FrameTest, BothChecksumFormsAgree) {
    struct Case {
        uint8_t control;
        Bytes data;
    };
    // Values 0 to 254, the longest data a uint8_t length byte can state.
    Bytes ramp(255);
    std::iota(ramp.begin(), ramp.end(), uint8_t{0});
    const Case cases[] = {
        {0x20, {}},
        {0x20, {0x02, 0xEB}},
        {0x20, {0x10, 0xEB}},
        {0x00, {0x0D, 0xEB, 0x01, 0x01}},
        {0xFF, Bytes(180, 0xFF)},
        {0x20, ramp},
    };
    for (const Case& c : cases) {
        Bytes frame(c.data.size() + FRAME_OVERHEAD);
        ASSERT_EQ(EncodeFrame(c.control, c.data.data(), static_cast<uint8_t>(c.data.size()), frame.data()),
                  frame.size());
        uint16_t l = static_cast<uint16_t>(c.data.size());
        uint8_t receiver = Checksum8(frame.data(), l + 10);
        uint8_t sender = Checksum8(frame.data() + FRAME_CONTROL_OFFSET, l + 2);
        EXPECT_EQ(receiver, sender) << "L " << l;
        EXPECT_EQ(frame[10 + l], receiver) << "L " << l;
        EXPECT_EQ(frame[11 + l], FRAME_END);
        EXPECT_EQ(frame[FRAME_LENGTH_OFFSET], l);
    }
    // Worked example: from offset 8, 0x20 + 0x02 + 0x02 + 0xEB = 0x10F, low byte 0x0F; summing
    // from offset 0 also adds the 0x400 of fixed bytes, which leaves the low byte the same.
    const uint8_t readRun[] = {0x68, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x68, 0x20, 0x02, 0x02, 0xEB};
    EXPECT_EQ(Checksum8(readRun, sizeof readRun), 0x0F);
    EXPECT_EQ(Checksum8(readRun + 8, 4), 0x0F);
}

struct FixedRequest {
    const char* name;
    uint32_t bit;
    Bytes frame;
};

void PrintTo(const FixedRequest& c, std::ostream* os) {
    *os << c.name;
}

class RequestFrameTest : public LinkFixture, public ::testing::WithParamInterface<FixedRequest> {};

// One request bit, one transmit step, then exactly the expected frame's length is read back from
// the line and compared byte for byte.
TEST_P(RequestFrameTest, LeavesThePortByteForByte) {
    m_link.LinkRequest(GetParam().bit);
    m_link.TransmitStep(&m_port);
    EXPECT_EQ(Sent(GetParam().frame.size()), GetParam().frame);
}

// Length 0x16 = 22: data 0x0D, 0xEB and twenty zeros; checksum 0x20 + 0x16 + 0x0D + 0xEB = 0x12E,
// low byte 0x2E.
Bytes ConnectFrame() {
    Bytes frame = Concat(kHeader, {0x16, 0x0D, 0xEB});
    frame.insert(frame.end(), 20, 0x00);
    return Concat(frame, {0x2E, 0x16});
}

// Checksums summed from the control byte: ReadNet 0x20 + 0x02 + 0x10 + 0xEB = 0x11D gives 0x1D;
// WorkMode 0x20 + 0x03 + 0x01 + 0xEB = 0x10F gives 0x0F.
INSTANTIATE_TEST_SUITE_P(
    Fixed, RequestFrameTest,
    ::testing::Values(FixedRequest{"ReadRun", REQ_READ_RUN, Concat(kHeader, {0x02, 0x02, 0xEB, 0x0F, 0x16})},
                      FixedRequest{"ReadNet", REQ_READ_NET, Concat(kHeader, {0x02, 0x10, 0xEB, 0x1D, 0x16})},
                      FixedRequest{"WorkMode", REQ_WORK_MODE,
                                   Concat(kHeader, {0x03, 0x01, 0xEB, 0x00, 0x0F, 0x16})},
                      FixedRequest{"Cmd0F", REQ_0F, Concat(kHeader, {0x03, 0x0F, 0xEB, 0x00, 0x1D, 0x16})},
                      FixedRequest{"Connect", REQ_CONNECT, ConnectFrame()}),
    [](const ::testing::TestParamInfo<FixedRequest>& info) { return info.param.name; });

class DownloadFrameTest : public LinkFixture {};

// The stubs serve both as the link's providers and as the source of the expected data below.
TEST_F(DownloadFrameTest, CarriesTheBuilderDataWithLengthAndChecksum) {
    m_link.SetPayloadProvider(CMD_WRITE_RUN, StubWriteRun);
    m_link.SetPayloadProvider(CMD_WRITE_NET, StubWriteNet);
    struct Case {
        uint32_t bit;
        size_t (*writer)(uint8_t*);
        size_t frameSize;
    };
    const Case cases[] = {{REQ_WRITE_RUN, StubWriteRun, 68}, {REQ_WRITE_NET, StubWriteNet, 192}};
    for (const Case& c : cases) {
        m_link.EndWait(m_link.Awaited());
        m_link.LinkRequest(c.bit);
        m_link.TransmitStep(&m_port);
        Bytes frame = Sent(c.frameSize);
        ASSERT_EQ(frame.size(), c.frameSize);
        // The frame size less the fixed overhead is the data length the stub must report, and the
        // whole frame must match one encoded with the default control.
        Bytes data(c.frameSize - FRAME_OVERHEAD);
        ASSERT_EQ(c.writer(data.data()), data.size());
        EXPECT_EQ(frame, ReplyFrame(data)) << "frame of " << c.frameSize << " bytes";
    }
}

}  // namespace
