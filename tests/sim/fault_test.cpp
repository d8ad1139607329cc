// Each fault switch, over the line: what the console would receive.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "link/frame.h"
#include "tests/sim/console_side.h"

namespace simtest {
namespace {

// The DATA of an unfaulted read-run reply: command, tag, the default payload.
Bytes RunReplyData() {
    Bytes data{CMD_READ_RUN, DATA_TAG};
    auto payload = sim::DefaultRunPayload();
    data.insert(data.end(), payload.begin(), payload.end());
    return data;
}

Bytes GoodRunReply() {
    return ReplyFrame(RunReplyData());
}

struct FaultCase {
    const char* name;
    // The --fault argument, as kind, then optional command and count separated by colons.
    std::string fault;
    Bytes (*request)();
    // What arrived in answer to the request, checked against what the fault promises.
    void (*check)(const Bytes& got);
};

// Lets gtest print a case by its fault string.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.fault;
}

class FaultSwitch : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultSwitch, DoesWhatItPromises) {
    // A fixed seed makes any random choice in the fault repeat from run to run.
    RunningSim sim({"--no-pacing", "--seed", "7", "--fault", GetParam().fault});
    ConsolePort port(sim.Path());
    auto got = port.Exchange(GetParam().request());
    // Exchange answers only when the probe's reply arrived, so the fault must leave the probe
    // alone.
    ASSERT_TRUE(got.has_value()) << "the probe after the faulted reply was not answered";
    GetParam().check(*got);
}

void ExpectNothing(const Bytes& got) {
    // A silent fault leaves nothing before the probe's reply.
    EXPECT_EQ(got, Bytes{});
}

void ExpectWrongChecksum(const Bytes& got) {
    Bytes expected = GoodRunReply();
    // The checksum is the byte before the end byte; uint8_t arithmetic wraps 0xFF to 0x00.
    ++expected[expected.size() - 2];
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(ConsoleAccepts(got));
}

void ExpectWrongAddress(const Bytes& got) {
    ASSERT_EQ(got.size(), GoodRunReply().size());
    EXPECT_FALSE(ConsoleAccepts(got));
    EXPECT_EQ(DataOf(got), RunReplyData());
    // Only the address is wrong: with 88 x 6 and the checksum of the same frame it would pass.
    EXPECT_NE(Bytes(got.begin() + 1, got.begin() + 7), Bytes(6, FRAME_ADDRESS_BYTE));
    EXPECT_EQ(Checksum8(got.data(), static_cast<uint16_t>(got.size() - 2)), got[got.size() - 2]);
}

void ExpectWrongTag(const Bytes& got) {
    EXPECT_TRUE(ConsoleAccepts(got));
    Bytes data = DataOf(got);
    ASSERT_EQ(data.size(), RunReplyData().size());
    EXPECT_EQ(data[0], CMD_READ_RUN);
    EXPECT_NE(data[1], DATA_TAG);
}

void ExpectUnknownCode(const Bytes& got) {
    EXPECT_TRUE(ConsoleAccepts(got));
    Bytes data = DataOf(got);
    ASSERT_GE(data.size(), 2u);
    // The code is replaced by one the simulator does not know, while the tag stays.
    EXPECT_FALSE(sim::IsKnownCommand(data[0]));
    EXPECT_EQ(data[1], DATA_TAG);
}

void ExpectWholeFrame(const Bytes& got) {
    // The pieces arrive as one byte stream, so they read back as the whole frame.
    EXPECT_EQ(got, GoodRunReply());
}

void ExpectNoiseThenFrame(const Bytes& got) {
    const Bytes frame = GoodRunReply();
    ASSERT_GT(got.size(), frame.size());
    const size_t noise = got.size() - frame.size();
    // At most 8 noise bytes, none equal to FRAME_START, so a console hunting for the start byte
    // skips them all.
    EXPECT_LE(noise, 8u);
    EXPECT_EQ(Bytes(got.begin() + static_cast<long>(noise), got.end()), frame);
    for (size_t i = 0; i < noise; ++i) {
        EXPECT_NE(got[i], FRAME_START) << "noise byte " << i;
    }
}

void ExpectTwice(const Bytes& got) {
    Bytes twice = GoodRunReply();
    // The second copy follows the first directly, with nothing between them.
    twice.insert(twice.end(), twice.begin(), twice.end());
    EXPECT_EQ(got, twice);
}

void ExpectOtherCommand(const Bytes& got) {
    // A read-run request answered with the reply of command 0F.
    EXPECT_EQ(got, ReplyFrame({CMD_0F, DATA_TAG}));
}

void ExpectShortRun(const Bytes& got) {
    EXPECT_TRUE(ConsoleAccepts(got));
    Bytes data = DataOf(got);
    ASSERT_GE(data.size(), 2u);
    // Shorter than the full run data, yet a prefix of it.
    EXPECT_LT(data.size(), 2 + RUN_PAYLOAD_SIZE);
    const Bytes full = RunReplyData();
    // The length is read from data, which the ASSERT above holds to at least 2 bytes.
    EXPECT_EQ(data, Bytes(full.begin(), full.begin() + static_cast<long>(data.size())));
}

void ExpectShortNet(const Bytes& got) {
    EXPECT_TRUE(ConsoleAccepts(got));
    EXPECT_EQ(DataOf(got)[0], CMD_READ_NET);
    EXPECT_LT(DataOf(got).size(), 2 + NET_PAYLOAD_SIZE);
}

void ExpectRefused(const Bytes& got) {
    // A write-run reply whose last DATA byte is 0.
    EXPECT_EQ(got, ReplyFrame({CMD_WRITE_RUN, DATA_TAG, 0}));
}

Bytes ChangedRunDownload() {
    // The download RefusedDownloadStoresNothing expects not to be stored.
    auto payload = sim::DefaultRunPayload();
    payload[0] = 0x77;
    return WriteRunRequest(payload);
}

// Each case's name field names the test; "short" without a command is paired with a read-net
// request.
INSTANTIATE_TEST_SUITE_P(
    Sim, FaultSwitch,
    testing::Values(FaultCase{"silent", "silent:read-run", ReadRunRequest, ExpectNothing},
                    FaultCase{"checksum", "checksum:read-run", ReadRunRequest, ExpectWrongChecksum},
                    FaultCase{"address", "address:read-run", ReadRunRequest, ExpectWrongAddress},
                    FaultCase{"tag", "tag:read-run", ReadRunRequest, ExpectWrongTag},
                    FaultCase{"code", "code:read-run", ReadRunRequest, ExpectUnknownCode},
                    FaultCase{"split", "split:read-run", ReadRunRequest, ExpectWholeFrame},
                    FaultCase{"noise", "noise:read-run", ReadRunRequest, ExpectNoiseThenFrame},
                    FaultCase{"duplicate", "duplicate:read-run", ReadRunRequest, ExpectTwice},
                    FaultCase{"other", "other:read-run", ReadRunRequest, ExpectOtherCommand},
                    FaultCase{"short_run", "short:read-run", ReadRunRequest, ExpectShortRun},
                    FaultCase{"short_net", "short", ReadNetRequest, ExpectShortNet},
                    FaultCase{"refuse", "refuse:write-run", ChangedRunDownload, ExpectRefused}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimFault, RefusedDownloadStoresNothing) {
    // Read directly, without a probe: the refused reply, then the stored run data unchanged.
    RunningSim sim({"--no-pacing", "--fault", "refuse"});
    ConsolePort port(sim.Path());
    port.Send(ChangedRunDownload());
    EXPECT_EQ(DataOf(port.ReadFrame()), (Bytes{CMD_WRITE_RUN, DATA_TAG, 0}));
    port.Send(ReadRunRequest());
    EXPECT_EQ(port.ReadFrame(), GoodRunReply());
}

TEST(SimFault, OtherReplyToA0FRequestIsTheWorkModeReply) {
    RunningSim sim({"--no-pacing", "--fault", "other:0f"});
    ConsolePort port(sim.Path());
    auto got = port.Exchange(Request0F());
    EXPECT_EQ(got, ReplyFrame({CMD_WORK_MODE, DATA_TAG}));
}

TEST(SimFault, CountLimitsTheFaultToTheNextReplies) {
    // A count of 1 faults only the next matching reply; the second read-run is plain.
    RunningSim sim({"--no-pacing", "--fault", "checksum:read-run:1"});
    ConsolePort port(sim.Path());
    port.Send(ReadRunRequest());
    EXPECT_FALSE(ConsoleAccepts(port.ReadFrame()));
    port.Send(ReadRunRequest());
    EXPECT_EQ(port.ReadFrame(), GoodRunReply());
}

TEST(SimFault, FaultWithoutCommandHitsEveryCommand) {
    // A count of 2 faults the next two replies of any command, so the third, to 0F, is plain.
    RunningSim sim({"--no-pacing", "--fault", "checksum:2"});
    ConsolePort port(sim.Path());
    port.Send(ConnectRequest());
    EXPECT_FALSE(ConsoleAccepts(port.ReadFrame()));
    port.Send(ReadRunRequest());
    EXPECT_FALSE(ConsoleAccepts(port.ReadFrame()));
    port.Send(Request0F());
    EXPECT_EQ(port.ReadFrame(), ReplyFrame({CMD_0F, DATA_TAG}));
}

TEST(SimFault, LateReplyComesAfterTheRepliesThatFollowIt) {
    // The read-run reply is held back 300 ms, and the 0F reply sent after it overtakes it.
    RunningSim sim({"--no-pacing", "--late-ms", "300", "--fault", "late:read-run:1"});
    ConsolePort port(sim.Path());
    port.Send(ReadRunRequest());
    port.Send(Request0F());
    EXPECT_EQ(port.ReadFrame(), ReplyFrame({CMD_0F, DATA_TAG}));
    EXPECT_EQ(port.ReadFrame(), GoodRunReply());
}

TEST(SimFault, SplitPiecesWithPacingStillReassemble) {
    // Pacing is left on here, unlike the other tests, so the split pieces really arrive apart.
    RunningSim sim({"--seed", "11", "--fault", "split:read-net", "--fault", "noise:read-net"});
    ConsolePort port(sim.Path());
    auto got = port.Exchange(ReadNetRequest());
    ASSERT_TRUE(got.has_value());
    // The frame is the last bytes of got, with the reply's full size known; any noise lies before
    // it.
    Bytes frame(got->begin() + static_cast<long>(got->size() - (2 + NET_PAYLOAD_SIZE + FRAME_OVERHEAD)),
                got->end());
    EXPECT_TRUE(ConsoleAccepts(frame));
    EXPECT_EQ(DataOf(frame)[0], CMD_READ_NET);
}

TEST(SimFault, VanishClosesTheLineAndThePathDisappears) {
    RunningSim sim({"--no-pacing", "--fault", "vanish:read-run"});
    ConsolePort port(sim.Path());
    port.Send(ConnectRequest());
    EXPECT_TRUE(ConsoleAccepts(port.ReadFrame()));
    // Connect is answered normally; only the read-run request makes the simulator vanish.
    port.Send(ReadRunRequest());
    ASSERT_TRUE(sim.EndsWithin(kDeadline));
    EXPECT_EQ(sim.Finish(), sim::RunEnd::LineVanished);
    struct stat info {};
    // The device path is removed as well as the line being closed.
    EXPECT_NE(stat(sim.Path().c_str(), &info), 0);
    EXPECT_EQ(errno, ENOENT);
    // The console's open port reads the end of the line.
    EXPECT_EQ(port.Read(1, 200ms), Bytes{});
    uint8_t byte = 0;
    // A raw read returns 0 for end of file or -1 for an error, never a byte.
    EXPECT_LE(::read(port.Fd(), &byte, 1), 0);
}

}  // namespace
}  // namespace simtest
