// The simulator in-process on its own pseudo-terminal, spoken to as the console speaks to it.

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "link/frame.h"
#include "tests/sim/console_side.h"
#include "tests/support/pty_pair.h"

namespace simtest {
namespace {

// Builds a data field the way the simulator's replies carry it: the command code, then DATA_TAG,
// then the payload bytes. For example, a code with a 3-byte payload gives 5 bytes.
Bytes WithPayload(uint8_t code, std::span<const uint8_t> payload) {
    Bytes data{code, DATA_TAG};
    data.insert(data.end(), payload.begin(), payload.end());
    return data;
}

// The whole reply frame for a read of the default run record; tests compare full frames against it
// to show that the record is unchanged.
Bytes DefaultRunReply() {
    return ReplyFrame(WithPayload(CMD_READ_RUN, sim::DefaultRunPayload()));
}
Bytes DefaultNetReply() {
    return ReplyFrame(WithPayload(CMD_READ_NET, sim::DefaultNetPayload()));
}

// One command's round trip: request is called inside the test to build the frame it sends, and
// replyData is the exact data field the reply must carry.
struct CommandCase {
    const char* name;
    Bytes (*request)();
    Bytes replyData;
};

// GoogleTest prints parameters through PrintTo, so a failing case is shown by its name rather than
// its raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandReply : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandReply, AnswersWithItsReplyFrame) {
    // --no-pacing sends replies without delay so each test runs fast; only the pacing test leaves
    // it off.
    RunningSim sim({"--no-pacing"});
    ConsolePort port(sim.Path());
    ASSERT_TRUE(port.IsOpen());
    port.Send(GetParam().request());
    Bytes reply = port.ReadFrame();
    // Besides the right data field, the reply must pass the console's own frame checks and carry
    // the reply control byte.
    EXPECT_TRUE(ConsoleAccepts(reply));
    EXPECT_EQ(reply[FRAME_CONTROL_OFFSET], sim::CTRL_REPLY);
    EXPECT_EQ(DataOf(reply), GetParam().replyData);
}

// Writes the default run record with its first byte changed, so the write carries data the
// simulator does not already hold.
Bytes ChangedRun() {
    auto payload = sim::DefaultRunPayload();
    payload[0] = 0x78;
    return WriteRunRequest(payload);
}
Bytes ChangedNet() {
    auto payload = sim::DefaultNetPayload();
    payload[0] = 'x';
    return WriteNetRequest(payload);
}

// The name generator makes each case's name the test's suffix, e.g. .../connect; an accepted write
// is answered with a trailing 1.
INSTANTIATE_TEST_SUITE_P(
    Sim, CommandReply,
    testing::Values(
        CommandCase{"connect", ConnectRequest, {CMD_CONNECT, DATA_TAG, 1, 1}},
        CommandCase{"read_run", ReadRunRequest, WithPayload(CMD_READ_RUN, sim::DefaultRunPayload())},
        CommandCase{"write_run", ChangedRun, {CMD_WRITE_RUN, DATA_TAG, 1}},
        CommandCase{"cmd_0f", Request0F, {CMD_0F, DATA_TAG}},
        CommandCase{"read_net", ReadNetRequest, WithPayload(CMD_READ_NET, sim::DefaultNetPayload())},
        CommandCase{"write_net", ChangedNet, {CMD_WRITE_NET, DATA_TAG, 1}},
        CommandCase{"work_mode", WorkModeRequest, {CMD_WORK_MODE, DATA_TAG}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sim, FixedRequestFromTheWireIsAnswered) {
    RunningSim sim({"--no-pacing"});
    ConsolePort port(sim.Path());
    // A hand-written 14-byte frame, built without the helpers, so the simulator is checked against
    // bytes exactly as they travel on the line.
    port.Send({0x68, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x68, 0x20, 0x02, 0x02, 0xEB, 0x0F, 0x16});
    EXPECT_EQ(port.ReadFrame(), DefaultRunReply());
}

TEST(Sim, RunDownloadChangesTheNextRead) {
    RunningSim sim({"--no-pacing"});
    ConsolePort port(sim.Path());
    sim::RunPayload payload{};
    // Byte i is 0xA0 + i kept to its low 8 bits, so byte 0 is 0xA0 and byte 3 is 0xA3; a record
    // that came back shifted or partly default would not match.
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<uint8_t>(0xA0 + i);
    }
    port.Send(WriteRunRequest(payload));
    EXPECT_EQ(DataOf(port.ReadFrame()), (Bytes{CMD_WRITE_RUN, DATA_TAG, 1}));
    port.Send(ReadRunRequest());
    EXPECT_EQ(DataOf(port.ReadFrame()), WithPayload(CMD_READ_RUN, payload));
    // The other record is untouched.
    port.Send(ReadNetRequest());
    EXPECT_EQ(port.ReadFrame(), DefaultNetReply());
}

TEST(Sim, NetDownloadChangesTheNextRead) {
    RunningSim sim({"--no-pacing"});
    ConsolePort port(sim.Path());
    sim::NetPayload payload{};
    const std::string ssid = "\xB2\xE2\xCA\xD4";  // "测试" in GBK
    // Offset 69 of the net payload is where SsidTravelsAsGbkBytes finds the SSID; the two bytes
    // set after it make the round trip cover more than the SSID.
    std::copy(ssid.begin(), ssid.end(), payload.begin() + 69);
    payload[165] = 0;
    payload[166] = 10;
    port.Send(WriteNetRequest(payload));
    EXPECT_EQ(DataOf(port.ReadFrame()), (Bytes{CMD_WRITE_NET, DATA_TAG, 1}));
    port.Send(ReadNetRequest());
    EXPECT_EQ(DataOf(port.ReadFrame()), WithPayload(CMD_READ_NET, payload));
}

TEST(Sim, CutShortDownloadIsRefusedAndChangesNothing) {
    RunningSim sim({"--no-pacing"});
    ConsolePort port(sim.Path());
    // A run write with only three payload bytes; its reply ends in 0, where a full write ends in
    // 1.
    Bytes data{CMD_WRITE_RUN, DATA_TAG, 1, 2, 3};
    port.Send(RequestFrame(data));
    EXPECT_EQ(DataOf(port.ReadFrame()), (Bytes{CMD_WRITE_RUN, DATA_TAG, 0}));
    port.Send(ReadRunRequest());
    // Comparing the whole default reply shows the refused write left no partial change behind.
    EXPECT_EQ(port.ReadFrame(), DefaultRunReply());
}

TEST(Sim, SsidTravelsAsGbkBytes) {
    RunningSim sim({"--no-pacing"});
    ConsolePort port(sim.Path());
    port.Send(ReadNetRequest());
    Bytes data = DataOf(port.ReadFrame());
    // The data field is the code and the tag, then the full payload, so payload offset 69 sits at
    // index 71.
    ASSERT_EQ(data.size(), 2 + NET_PAYLOAD_SIZE);
    // "实验室WiFi": three GBK double-byte characters, then ASCII, then zero padding.
    const Bytes gbk{0xCA, 0xB5, 0xD1, 0xE9, 0xCA, 0xD2, 'W', 'i', 'F', 'i', 0};
    EXPECT_EQ(Bytes(data.begin() + 2 + 69, data.begin() + 2 + 69 + gbk.size()), gbk);
}

struct StateCase {
    const char* name;
    std::vector<std::string> args;
    uint8_t ready;
    uint8_t mode;
};

void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.name;
}

class ConnectState : public testing::TestWithParam<StateCase> {};

TEST_P(ConnectState, ReportsReadyAndModeAsSet) {
    auto args = GetParam().args;
    // --no-pacing is added after the case's own flags, so each case's args hold only the state
    // under test.
    args.push_back("--no-pacing");
    RunningSim sim(args);
    ConsolePort port(sim.Path());
    port.Send(ConnectRequest());
    EXPECT_EQ(DataOf(port.ReadFrame()), (Bytes{CMD_CONNECT, DATA_TAG, GetParam().ready, GetParam().mode}));
}

// Ready and mode come back as the last two data bytes; a numeric --mode is passed through as
// given, so 7 answers 7.
INSTANTIATE_TEST_SUITE_P(Sim, ConnectState,
                         testing::Values(StateCase{"defaults", {}, 1, 1},
                                         StateCase{"not_ready", {"--not-ready"}, 0, 1},
                                         StateCase{"work", {"--mode", "work"}, 1, 0},
                                         StateCase{"config", {"--mode", "config"}, 1, 1},
                                         StateCase{"abnormal", {"--mode", "abnormal"}, 1, 2},
                                         StateCase{"number_not_ready", {"--mode", "7", "--not-ready"}, 0, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Sim, WorkModeRestartsIntoWorkingMode) {
    // The restart is cut to 300 ms so the retry loop below ends well inside kDeadline.
    RunningSim sim({"--no-pacing", "--restart-ms", "300"});
    ConsolePort port(sim.Path());
    port.Send(WorkModeRequest());
    EXPECT_EQ(DataOf(port.ReadFrame()), (Bytes{CMD_WORK_MODE, DATA_TAG}));
    // Requests during the restart go unheard; keep asking until it answers again.
    Bytes reply;
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (reply.empty() && std::chrono::steady_clock::now() < until) {
        port.Send(ConnectRequest());
        // Each try waits at most 500 ms, so about one connect goes out every half second until a
        // reply arrives or kDeadline passes; mode 0 in the reply matches the ConnectState work
        // case.
        reply = port.ReadFrame(500ms);
    }
    EXPECT_EQ(DataOf(reply), (Bytes{CMD_CONNECT, DATA_TAG, 1, 0}));
}

TEST(Sim, WrongControlByteIsLoggedAndAnswered) {
    RunningSim sim({"--no-pacing"});
    ConsolePort port(sim.Path());
    // Fourteen bytes hold a frame with two data bytes: the code and the tag plus 12 bytes of
    // framing.
    Bytes request(14);
    const Bytes data{CMD_READ_RUN, DATA_TAG};
    EncodeFrame(0x00, data.data(), 2, request.data());
    port.Send(request);
    EXPECT_EQ(port.ReadFrame(), DefaultRunReply());
    // Finish ends the simulator before its log is searched, so the whole log is seen.
    sim.Finish();
    EXPECT_NE(sim.Log().find("control byte 0x00"), std::string::npos) << sim.Log();
}

struct MalformedCase {
    const char* name;
    Bytes frame;
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the frame by value and changes one byte of the copy, so each case starts from a fresh
// valid request.
Bytes Corrupted(Bytes frame, size_t at, uint8_t value) {
    frame[at] = value;
    return frame;
}

Bytes WrongAddressRightChecksum() {
    Bytes frame = ReadRunRequest();
    frame[3] = 0x89;
    // The checksum over the first 12 bytes is computed again after the address change, so only the
    // address check can reject this frame.
    frame[12] = Checksum8(frame.data(), 12);
    return frame;
}

class MalformedRequest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedRequest, GetsNoReply) {
    RunningSim sim({"--no-pacing"});
    ConsolePort port(sim.Path());
    // The probe that follows is answered, and nothing comes before its reply.
    EXPECT_EQ(port.Exchange(GetParam().frame), Bytes{});
}

// Each case breaks one part of an otherwise valid request: checksum byte 12, last byte 13, byte 7,
// the address, the tag, the code, or an empty data field.
INSTANTIATE_TEST_SUITE_P(Sim, MalformedRequest,
                         testing::Values(MalformedCase{"bad_checksum", Corrupted(ReadRunRequest(), 12, 0x10)},
                                         MalformedCase{"bad_end_byte", Corrupted(ReadRunRequest(), 13, 0x17)},
                                         MalformedCase{"no_second_start",
                                                       Corrupted(ReadRunRequest(), 7, 0x88)},
                                         MalformedCase{"wrong_address", WrongAddressRightChecksum()},
                                         MalformedCase{"wrong_tag", RequestFrame({CMD_READ_RUN, 0xEA})},
                                         MalformedCase{"unknown_command", RequestFrame({0x55, DATA_TAG})},
                                         MalformedCase{"no_code", RequestFrame({})}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Sim, StrayBytesBeforeARequestAreSkipped) {
    RunningSim sim({"--no-pacing"});
    ConsolePort port(sim.Path());
    // Three stray bytes come before a valid read request; the reply must still be the ordinary run
    // reply with nothing ahead of it.
    Bytes request{0x00, 0x16, 0xFF};
    Bytes read = ReadRunRequest();
    request.insert(request.end(), read.begin(), read.end());
    EXPECT_EQ(port.Exchange(request), DefaultRunReply());
}

TEST(Sim, RepliesArePacedLikeA4800BaudLine) {
    // No --no-pacing here, so the simulator paces its writes.
    RunningSim sim({});
    ConsolePort port(sim.Path());
    const auto start = std::chrono::steady_clock::now();
    port.Send(ReadRunRequest());
    Bytes reply = port.ReadFrame();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(reply, DefaultRunReply());
    // 48 bytes at 2.08 ms each take about 100 ms; only a generous lower bound is checked.
    EXPECT_GE(took, 50ms);
}

// The gap file times the console's turnaround on the line itself: from the reply's last byte, as
// it was written, to the next request's first.
TEST(Sim, TheGapFileTimesEachRequestFromOurLastByte) {
    const std::string gaps = TempPath("qv-sim-gaps");
    {
        // --gap-file gets one entry per request: its code in hex, then the time since the
        // simulator's last written byte, or - when nothing had been written yet.
        RunningSim sim({"--no-pacing", "--gap-file", gaps});
        ConsolePort port(sim.Path());
        port.Send(ConnectRequest());
        ASSERT_FALSE(port.ReadFrame().empty());
        // The pause makes the second gap at least 100 ms, which is about 100,000 in the
        // microseconds read below.
        std::this_thread::sleep_for(100ms);
        port.Send(ReadRunRequest());
        ASSERT_EQ(port.ReadFrame(), DefaultRunReply());
    }
    // The file is read only after the block above has destroyed the simulator and the port.
    std::ifstream in(gaps);
    std::string firstCode, firstGap, secondCode;
    // The first gap is read as text because it may be -; the second is a number, preset to -1 so
    // that a missing value fails the check.
    long long secondGap = -1;
    in >> firstCode >> firstGap >> secondCode >> secondGap;
    // Removed before the checks so the temporary file is deleted even when one of them fails.
    std::remove(gaps.c_str());
    EXPECT_EQ(firstCode, "0D");
    EXPECT_EQ(firstGap, "-");  // nothing was written before the first request
    EXPECT_EQ(secondCode, "02");
    // The simulator notes its last byte once its write returned: on a loaded machine that note can
    // come some milliseconds after the byte, so the gap is only known to be well above zero.
    EXPECT_GE(secondGap, 50'000);
    // The upper bound of 10,000,000 is ten seconds, far above any turnaround this test can cause.
    EXPECT_LT(secondGap, 10'000'000);
}

TEST(Sim, ServesAGivenSerialDevice) {
    testing_support::PtyPair line;
    // With --device the simulator serves the given pty's slave side instead of a line of its own.
    RunningSim sim({"--no-pacing", "--device", line.SlavePath()});
    EXPECT_EQ(sim.Path(), line.SlavePath());
    line.Write(ConnectRequest());
    // 16 bytes is one whole connect reply: 12 bytes of framing plus 4 bytes of data.
    EXPECT_EQ(line.ReadExactly(16, kDeadline), ReplyFrame({CMD_CONNECT, DATA_TAG, 1, 1}));
}

TEST(Sim, EndsWhenTheGivenDeviceGoesAway) {
    testing_support::PtyPair line;
    RunningSim sim({"--no-pacing", "--device", line.SlavePath()});
    // Closing both ends that the pair holds leaves the slave side with no partner; the simulator
    // must treat this as a failed line and stop.
    line.CloseKeeper();
    line.CloseMaster();
    ASSERT_TRUE(sim.EndsWithin(kDeadline));
    EXPECT_EQ(sim.Finish(), sim::RunEnd::LineFailed);
}

TEST(Sim, ConsoleMayCloseAndReopenThePort) {
    RunningSim sim({"--no-pacing"});
    // Each round's port closes when it goes out of scope, so rounds two and three reopen a port
    // the console has already closed.
    for (int round = 0; round < 3; ++round) {
        ConsolePort port(sim.Path());
        ASSERT_TRUE(port.IsOpen());
        port.Send(Request0F());
        EXPECT_EQ(port.ReadFrame(), ReplyFrame({CMD_0F, DATA_TAG}));
    }
}

}  // namespace
}  // namespace simtest
