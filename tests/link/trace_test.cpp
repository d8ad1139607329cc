// The frame trace: which records the link makes of what it sends and receives, that every byte is
// reported once, that the router password never leaves the link, and the shared line format.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "link/reply.h"
#include "link/trace.h"
#include "tests/link/link_fixture.h"

namespace {

using namespace std::chrono_literals;

// A network-parameter frame (L = 180) whose password bytes, DATA[135..166], are 'P'.
Bytes NetFrame(uint8_t code) {
    // Every DATA byte starts as 0x20; after the code and DATA_TAG, the fill's exclusive end of 167
    // marks DATA[135..166], 32 bytes, as 'P'.
    Bytes data(NET_WRITE_DATA_SIZE, 0x20);
    data[0] = code;
    data[1] = DATA_TAG;
    std::fill(data.begin() + 135, data.begin() + 167, 'P');
    return ReplyFrame(data);
}

// The network-parameter builder's stand-in, its password bytes 'P'.
size_t WriteNetWithPassword(uint8_t* data) {
    // Copies only DATA out of the built frame: FRAME_DATA_OFFSET up to the last two bytes, which
    // are the checksum and end byte that the link adds itself.
    Bytes frame = NetFrame(CMD_WRITE_NET);
    std::copy(frame.begin() + FRAME_DATA_OFFSET, frame.end() - 2, data);
    return NET_WRITE_DATA_SIZE;
}

// One record reduced to its comparable fields, so a whole run of records is checked with a single
// vector comparison.
struct Seen {
    std::string direction;
    std::string verdict;
    size_t size;
    std::string command;
    bool operator==(const Seen&) const = default;
};

// Lets gtest print a mismatching Seen as one readable line.
std::ostream& operator<<(std::ostream& os, const Seen& seen) {
    return os << seen.direction << ' ' << seen.verdict << ' ' << seen.size << ' ' << seen.command;
}

// Sends the link's trace into m_queue; m_start is a fixed time base so that feeding and silence
// checks do not depend on the real clock.
class TraceTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        m_link.SetTraceSink(&m_queue);
        m_start = LinkClock::now();
    }
    void TearDown() override {
        // Detaching first matters: m_queue is destroyed before the base fixture's members, so the
        // link must no longer point at it.
        m_link.SetTraceSink(nullptr);
        LinkFixture::TearDown();
    }

    // Bytes arriving now, then the line quiet long enough for every partial frame to be given up.
    void Receive(const Bytes& bytes) {
        m_link.FeedAssembler(bytes.data(), bytes.size(), m_start);
        // One second after the bytes is past the stall deadline, so a partial frame or open noise
        // run is always closed into a record here.
        m_link.GiveUpStalledFrame(m_start + 1s);
    }

    // Pops until the queue is empty, so each call returns only what was recorded since the
    // previous call.
    std::vector<TraceRecord> Records() {
        std::vector<TraceRecord> records;
        TraceRecord record;
        while (m_queue.Pop(record)) {
            records.push_back(record);
        }
        return records;
    }

    // Tx maps to "tx" and everything else to "rx"; verdict and command are turned into their text
    // tokens.
    static std::vector<Seen> Summaries(const std::vector<TraceRecord>& records) {
        std::vector<Seen> seen;
        for (const TraceRecord& r : records) {
            seen.push_back({r.direction == TraceDirection::Tx ? "tx" : "rx", TraceVerdictToken(r.verdict),
                            r.size, TraceCommandName(r)});
        }
        return seen;
    }

    TraceQueue m_queue;
    LinkClock::time_point m_start;
};

// A named input stream and the records it must yield, in order.
struct VerdictCase {
    const char* name;
    Bytes stream;
    std::vector<Seen> records;
};

// Makes gtest name a failing case rather than dump its bytes.
void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

class TraceVerdictTest : public TraceTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(TraceVerdictTest, RecordsTheVerdict) {
    Receive(GetParam().stream);
    EXPECT_EQ(Summaries(Records()), GetParam().records);
}

std::vector<VerdictCase> VerdictCases() {
    const Bytes good = ConnectReply();
    // The checksum sits just before the end byte, two bytes from the end.
    const size_t cs = good.size() - 2;
    Bytes foreign = WithByte(good, 3, 0x89);
    // Recomputing the checksum after changing header byte 3 leaves the address as the only fault.
    foreign[cs] = Checksum8(foreign.data(), static_cast<uint16_t>(cs));
    // A header whose L of 0xFF asks for more bytes than the stream holds.
    const Bytes falseHeader = {0x68, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x68, 0x20, 0xFF};
    // For BadSecondStart the 16-byte reply splits into the 10 header bytes and 6 bytes of noise;
    // Incomplete keeps its first 12 bytes.
    return {
        {"Good", good, {{"rx", "good", 16, "connect"}}},
        {"WrongTag", ReplyFrame({CMD_CONNECT, 0x00, 1, 1}), {{"rx", "wrong-tag", 16, "connect"}}},
        {"UnknownCommand", ReplyFrame({0x55, DATA_TAG}), {{"rx", "unknown-command", 14, "-"}}},
        {"BadChecksum",
         WithByte(good, cs, static_cast<uint8_t>(good[cs] + 1)),
         {{"rx", "bad-checksum", 16, "connect"}}},
        {"BadEnd", WithByte(good, cs + 1, 0x17), {{"rx", "bad-end", 16, "connect"}}},
        {"WrongAddress", foreign, {{"rx", "wrong-address", 16, "connect"}}},
        // The header's ten bytes, then the rest of the frame is noise.
        {"BadSecondStart",
         WithByte(good, 7, 0x88),
         {{"rx", "bad-second-start", 10, "-"}, {"rx", "noise", 6, "-"}}},
        {"Incomplete", Bytes(good.begin(), good.begin() + 12), {{"rx", "incomplete", 12, "connect"}}},
        {"Noise", {0x00, 0x16, 0x88, 0xFF, 0x20}, {{"rx", "noise", 5, "-"}}},
        // The stray byte alone fails; the reply after it is found.
        {"StrayStartByte",
         Join({{0x68}, good}),
         {{"rx", "bad-second-start", 1, "-"}, {"rx", "good", 16, "connect"}}},
        // The false frame is given up after silence; the reply it had swallowed is found.
        {"FalseStartBeforeAReply",
         Join({falseHeader, good}),
         {{"rx", "incomplete", 10, "-"}, {"rx", "good", 16, "connect"}}},
    };
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Cases, TraceVerdictTest, ::testing::ValuesIn(VerdictCases()),
                         [](const ::testing::TestParamInfo<VerdictCase>& info) { return info.param.name; });

TEST_F(TraceTest, SentFramesAreRecordedAfterTheirWrite) {
    m_link.SetPayloadProvider(CMD_WRITE_NET, WriteNetWithPassword);
    // Each wait is ended first, so every bit goes out on its own step instead of being held behind
    // a reply.
    for (uint32_t bit : {REQ_CONNECT, REQ_READ_RUN, REQ_WORK_MODE, REQ_READ_NET, REQ_0F}) {
        m_link.EndWait(m_link.Awaited());
        m_link.LinkRequest(bit);
        m_link.TransmitStep(&m_port);
    }
    // Sizes are the full frames on the wire; the connect request, for instance, carries 22 data
    // bytes and totals 34.
    EXPECT_EQ(Summaries(Records()), (std::vector<Seen>{{"tx", "good", 34, "connect"},
                                                       {"tx", "good", 14, "read-run"},
                                                       {"tx", "good", 15, "work-mode"},
                                                       {"tx", "good", 14, "read-net"},
                                                       {"tx", "good", 15, "0f"}}));
    m_port.Close();
    m_link.EndWait(m_link.Awaited());
    m_link.LinkRequest(REQ_READ_RUN);
    m_link.TransmitStep(&m_port);
    // The bit is still taken, but with nothing written there is no tx record.
    EXPECT_TRUE(Records().empty()) << "nothing was written to a closed port";
}

// Dropped bytes in a row are one record, closed by a frame start, by a sent frame or by quiet.
TEST_F(TraceTest, NoiseIsGroupedUntilAFrameStartASentFrameOrQuiet) {
    // Three bytes, then one more 100ms later, belong to the same run because no start, frame or
    // quiet came between them.
    m_link.FeedAssembler(Bytes{0x01, 0x02, 0x03}.data(), 3, m_start);
    m_link.FeedAssembler(Bytes{0x04}.data(), 1, m_start + 100ms);
    EXPECT_TRUE(Records().empty()) << "still open";
    // The deadline counts from the last byte: 100ms plus LINK_STALL_MS plus one clock tick.
    EXPECT_EQ(m_link.AssemblerDeadline(),
              m_start + 100ms + std::chrono::milliseconds(LINK_STALL_MS) + LinkClock::duration(1));
    m_link.GiveUpStalledFrame(m_start + 300ms);
    EXPECT_TRUE(Records().empty()) << "not quiet long enough";
    // 401ms is past that deadline, so the four bytes close as one noise record.
    m_link.GiveUpStalledFrame(m_start + 401ms);
    EXPECT_EQ(Summaries(Records()), (std::vector<Seen>{{"rx", "noise", 4, "-"}}));

    const Bytes good = ConnectReply();
    // The reply's start byte closes the two-byte run before the reply itself is recorded.
    m_link.FeedAssembler(Join({{0x05, 0x06}, good}).data(), good.size() + 2, m_start + 1s);
    EXPECT_EQ(Summaries(Records()),
              (std::vector<Seen>{{"rx", "noise", 2, "-"}, {"rx", "good", 16, "connect"}}));

    m_link.FeedAssembler(Bytes{0x07}.data(), 1, m_start + 1s);
    m_link.LinkRequest(REQ_READ_RUN);
    // The pending noise byte is recorded ahead of the sent frame, keeping line order.
    m_link.TransmitStep(&m_port);
    EXPECT_EQ(Summaries(Records()),
              (std::vector<Seen>{{"rx", "noise", 1, "-"}, {"tx", "good", 14, "read-run"}}));

    // A run longer than a record is cut into records of TRACE_MAX_BYTES.
    Bytes run(TRACE_MAX_BYTES + 5, 0x00);
    // TRACE_MAX_BYTES + 5 zero bytes yield a full record and then one of 5.
    Receive(run);
    EXPECT_EQ(Summaries(Records()),
              (std::vector<Seen>{{"rx", "noise", TRACE_MAX_BYTES, "-"}, {"rx", "noise", 5, "-"}}));
}

// Whatever the stream, the received records hold each byte once and in the order of the line.
TEST_F(TraceTest, EveryReceivedByteIsReportedOnce) {
    const Bytes good = ConnectReply();
    const Bytes header = {0x68, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x68, 0x20};
    // Streams mixing repeated start bytes, false headers, a corrupted checksum and truncated
    // frames, so each recovery path is crossed.
    const Bytes streams[] = {
        Join({{0x68, 0x68, 0x00}, good, {0x68, 0x88}, good}),
        Join({header, {0xC8}, good, good}),
        Join({header, {0x05, 0x02, DATA_TAG}, good, WithByte(good, 14, 0x00), {0x16, 0x68}}),
        Join({Bytes(good.begin(), good.begin() + 9), header, {0x02, 0x0D}, good}),
    };
    for (const Bytes& stream : streams) {
        Receive(stream);
        Bytes reported;
        for (const TraceRecord& record : Records()) {
            EXPECT_EQ(record.direction, TraceDirection::Rx);
            EXPECT_TRUE(record.masked.none());
            reported.insert(reported.end(), record.bytes, record.bytes + record.size);
        }
        // The records joined back together must equal the stream exactly: no byte lost, repeated
        // or reordered.
        EXPECT_EQ(reported, stream);
    }
}

// Offsets are frame offsets: inside [TRACE_SECRET_BEGIN, TRACE_SECRET_END) a byte must be flagged
// and zeroed, and outside it must not be flagged.
void ExpectPasswordMasked(const TraceRecord& record) {
    for (size_t i = 0; i < record.size; ++i) {
        bool secret = i >= TRACE_SECRET_BEGIN && i < TRACE_SECRET_END;
        EXPECT_EQ(record.masked.test(i), secret) << "offset " << i;
        if (secret) {
            EXPECT_EQ(record.bytes[i], 0) << "offset " << i;
        }
    }
}

TEST_F(TraceTest, ThePasswordIsMaskedInCompleteAndPartialNetworkFrames) {
    for (uint8_t code : {CMD_READ_NET, CMD_WRITE_NET}) {
        const Bytes frame = NetFrame(code);
        const size_t cs = frame.size() - 2;
        Receive(frame);
        // A broken checksum and a frame cut at 160 bytes must still mask whatever password bytes
        // they hold.
        Receive(WithByte(frame, cs, static_cast<uint8_t>(frame[cs] + 1)));
        Receive(Bytes(frame.begin(), frame.begin() + 160));
        std::vector<TraceRecord> records = Records();
        ASSERT_EQ(Summaries(records).size(), 3u);
        EXPECT_EQ(records[0].verdict, TraceVerdict::Good);
        EXPECT_EQ(records[1].verdict, TraceVerdict::BadChecksum);
        EXPECT_EQ(records[2].verdict, TraceVerdict::Incomplete);
        EXPECT_EQ(records[2].size, 160);
        for (const TraceRecord& record : records) {
            ExpectPasswordMasked(record);
        }
    }
    // Other commands of the same length keep their bytes.
    Receive(NetFrame(CMD_CONNECT));
    // Masking follows the command code, not the length: a connect frame of the same size stays
    // untouched.
    EXPECT_TRUE(Records().at(0).masked.none());

    m_link.SetPayloadProvider(CMD_WRITE_NET, WriteNetWithPassword);
    m_link.LinkRequest(REQ_WRITE_NET);
    m_link.TransmitStep(&m_port);
    std::vector<TraceRecord> sent = Records();
    ASSERT_EQ(sent.size(), 1u);
    // The sent record is the whole frame, DATA plus FRAME_OVERHEAD, and is masked just like a
    // received one.
    EXPECT_EQ(sent[0].size, NET_WRITE_DATA_SIZE + FRAME_OVERHEAD);
    ExpectPasswordMasked(sent[0]);
}

// A failed network frame whose SSID holds what may be a frame start: the search carries the
// password on into other records, and it stays masked there.
TEST_F(TraceTest, PasswordBytesStayMaskedWhereverTheSearchCarriesThem) {
    Bytes frame = NetFrame(CMD_READ_NET);
    // DATA offset 40, inside the text before the password.
    const size_t falseStart = FRAME_DATA_OFFSET + 40;
    frame[falseStart] = 0x68;
    frame[falseStart + 7] = 0x68;
    frame[falseStart + 9] = 0xFF;  // asks for more than follows
    // Flipping the checksum makes the frame fail, so the search resumes at the false start inside
    // it.
    frame[frame.size() - 2] ^= 0x01;
    Receive(frame);
    Bytes shown;
    std::vector<bool> masked;
    std::vector<TraceRecord> records = Records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].verdict, TraceVerdict::BadChecksum);
    // The failed frame's record covers only the bytes before the false start; the rest are
    // reported by later records.
    EXPECT_EQ(records[0].size, falseStart);
    for (const TraceRecord& record : records) {
        for (size_t i = 0; i < record.size; ++i) {
            shown.push_back(record.bytes[i]);
            masked.push_back(record.masked.test(i));
        }
    }
    // All records together span the frame once, so each shown byte lines up with its original
    // offset.
    ASSERT_EQ(shown.size(), frame.size());
    for (size_t i = 0; i < frame.size(); ++i) {
        bool secret = i >= TRACE_SECRET_BEGIN && i < TRACE_SECRET_END;
        EXPECT_EQ(masked[i], secret) << "offset " << i;
        EXPECT_EQ(shown[i], secret ? 0 : frame[i]) << "offset " << i;
    }
}

TEST_F(TraceTest, NoSinkNoRecords) {
    m_link.SetTraceSink(nullptr);
    Receive(Join({{0x01}, ConnectReply()}));
    m_link.LinkRequest(REQ_READ_RUN);
    m_link.TransmitStep(&m_port);
    // Reattaching the sink brings back nothing from while it was detached.
    m_link.SetTraceSink(&m_queue);
    EXPECT_TRUE(Records().empty());
}

// With room for three, pushing sizes 1 to 5 evicts 1 and 2, counts two drops and keeps 3 to 5 in
// order.
TEST(TraceQueueTest, AFullRingDropsTheOldestAndCountsIt) {
    TraceQueue queue(3);
    TraceRecord record;
    for (uint16_t size = 1; size <= 5; ++size) {
        record.size = size;
        queue.Push(record);
    }
    EXPECT_EQ(queue.Dropped(), 2u);
    for (uint16_t size = 3; size <= 5; ++size) {
        ASSERT_TRUE(queue.Pop(record));
        EXPECT_EQ(record.size, size);
    }
    EXPECT_FALSE(queue.Pop(record));
    // On an empty queue WaitPop returns false once the 20ms timeout ends.
    EXPECT_FALSE(queue.WaitPop(record, 20ms));
}

TEST(TraceFormatTest, OneLineWithTimeDirectionLengthCommandVerdictAndBytes) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // TZ is forced to UTC just above, so the local-time text is fixed.
    TraceRecord record;
    record.time = std::chrono::sys_days{std::chrono::December / 14 / 2026} + 9h + 41min + 7s + 125ms;
    const Bytes frame = ConnectReply();
    std::copy(frame.begin(), frame.end(), record.bytes);
    record.size = static_cast<uint16_t>(frame.size());
    record.verdict = TraceVerdict::Good;
    // Time to the millisecond, direction, size, command, verdict, then each byte as two uppercase
    // hex digits.
    EXPECT_EQ(FormatTraceLine(record),
              "2026-12-14T09:41:07.125 rx 16 connect good 68 88 88 88 88 88 88 68 20 04 0D EB 01 01 1E 16");

    record.direction = TraceDirection::Tx;
    record.verdict = TraceVerdict::BadSecondStart;
    record.size = 3;
    record.masked.set(1);
    record.bytes[1] = 0;
    record.time += 5ms;
    // Only size bytes are printed, a masked byte shows as "**", and "-" stands where the record
    // has no command name.
    EXPECT_EQ(FormatTraceLine(record), "2026-12-14T09:41:07.130 tx 3 - bad-second-start 68 ** 88");
}

}  // namespace
