// The simulator's parts without a line: assembler, terminal, fault plan, paced output, options.

#include <gtest/gtest.h>

#include <numeric>

#include "link/frame.h"
#include "sim/assembler.h"
#include "sim/faults.h"
#include "sim/log.h"
#include "sim/options.h"
#include "sim/output.h"
#include "sim/terminal.h"
#include "tests/sim/console_side.h"

namespace simtest {
namespace {

using Status = sim::RequestAssembler::Status;

// Unit tests for the simulator pieces that work without a serial line: the byte-by-byte request
// assembler, the terminal's replies and stored defaults, fault parsing and planning, how faults
// shape a reply's bytes and timing, the output queue, and command-line parsing. The table-driven
// checks (assembler, fault text, bad options) run as parameterized suites, and their PrintTo
// overloads name each case in failure output. Frames come from the console_side.h helpers such as
// ReadRunRequest and ReplyFrame, so both sides share one framing. Time is passed explicitly to
// Handle and Pump instead of slept through, so the timing checks compare exact time points.
struct AssemblerCase {
    const char* name;
    Bytes stream;
    // Expected tallies of Frame, Dropped and Stray results over the whole stream; Pending results
    // are not counted.
    int frames;
    int dropped;
    int stray;
    const char* problem;  // of the last drop
};

// gtest calls this to show a failing case by its name instead of dumping the byte stream.
void PrintTo(const AssemblerCase& c, std::ostream* os) {
    *os << c.name;
}

// Concatenates the parts in order; used to chain frames, to prepend noise and to put a command and
// tag before a payload.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

Bytes MaxLengthRequest() {
    // Command, tag and 253 filler bytes make 255 data bytes; longest_frame expects this to
    // assemble as one frame with no drop.
    return RequestFrame(Join({{CMD_WRITE_NET, DATA_TAG}, Bytes(253, 0xAB)}));
}

// The read-run request with other checksum and end bytes.
Bytes WithTail(Bytes tail) {
    Bytes f = ReadRunRequest();
    // Strips the last two bytes, the checksum and end byte, so each case can supply its own pair.
    f.resize(f.size() - 2);
    return Join({f, tail});
}

Bytes WrongAddress() {
    Bytes f = ReadRunRequest();
    f[6] = 0x87;
    // Recomputes the checksum at index 12 over the twelve bytes before it, so the frame stays well
    // formed and only the address check fails.
    f[12] = Checksum8(f.data(), 12);
    return f;
}

class Assembler : public testing::TestWithParam<AssemblerCase> {};

TEST_P(Assembler, ChecksLikeTheConsole) {
    sim::RequestAssembler assembler;
    int frames = 0;
    int dropped = 0;
    int stray = 0;
    // Feeds the stream one byte at a time and tallies each status; problem keeps only the text of
    // the last drop, so it stays empty when nothing is dropped.
    std::string problem;
    for (uint8_t b : GetParam().stream) {
        switch (assembler.Feed(b)) {
            case Status::Frame:
                ++frames;
                break;
            case Status::Dropped:
                ++dropped;
                problem = assembler.Problem();
                break;
            case Status::Stray:
                ++stray;
                break;
            case Status::Pending:
                break;
        }
    }
    EXPECT_EQ(frames, GetParam().frames);
    EXPECT_EQ(dropped, GetParam().dropped);
    EXPECT_EQ(stray, GetParam().stray);
    EXPECT_EQ(problem, GetParam().problem);
}

// noise_first counts its three bytes, none of them a start byte, as three Stray results;
// back_to_back shows no byte is lost between adjacent frames; good_after_bad shows the assembler
// recovers after a drop and assembles the next frame whole. The case name doubles as the test
// name.
INSTANTIATE_TEST_SUITE_P(
    Sim, Assembler,
    testing::Values(
        AssemblerCase{"one_frame", ReadRunRequest(), 1, 0, 0, ""},
        AssemblerCase{"back_to_back", Join({ConnectRequest(), ReadNetRequest()}), 2, 0, 0, ""},
        AssemblerCase{"noise_first", Join({{0x00, 0x16, 0xFF}, Request0F()}), 1, 0, 3, ""},
        AssemblerCase{"longest_frame", MaxLengthRequest(), 1, 0, 0, ""},
        // A stray 0x68 makes the header fail and takes the real frame's first nine bytes with
        // it; the rest of that frame holds no 0x68 and is dropped byte by byte.
        AssemblerCase{"stray_start_byte", Join({{0x68}, ReadRunRequest()}), 0, 1, 5, "no second start byte"},
        AssemblerCase{"bad_checksum", WithTail({0x10, 0x16}), 0, 1, 0, "wrong checksum"},
        AssemblerCase{"bad_end", WithTail({0x0F, 0x17}), 0, 1, 0, "wrong end byte"},
        AssemblerCase{"wrong_address", WrongAddress(), 0, 1, 0, "wrong address"},
        AssemblerCase{"good_after_bad", Join({WrongAddress(), ReadRunRequest()}), 1, 1, 0, "wrong address"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins all 34 bytes of the default run payload, the count the program's payload errors name as
// needed, so any change to a default field shows up here.
TEST(SimTerminal, DefaultRunPayloadKnownAnswer) {
    EXPECT_EQ(sim::Hex(sim::DefaultRunPayload()),
              "3C 00 1E 00 2C 01 78 56 34 12 90 01 9C FF 0A 00 00 00 84 03 64 00 14 00 00 00 "
              "01 01 01 01 0A 00 02 01");
}

TEST(SimTerminal, DefaultNetPayloadFields) {
    const auto p = sim::DefaultNetPayload();
    // Reads a fixed-width text field and cuts it at its first NUL so padding stays out of the
    // comparison; the text fields cover bytes 0 to 164, and the 13 raw bytes from 165 bring the
    // payload to 178.
    auto text = [&](size_t at, size_t width) {
        std::string s(p.begin() + static_cast<long>(at), p.begin() + static_cast<long>(at + width));
        return s.substr(0, s.find('\0'));
    };
    EXPECT_EQ(text(0, 64), "iot.quorvane.example");
    EXPECT_EQ(text(64, 5), "8080");
    EXPECT_EQ(text(69, 64), "\xCA\xB5\xD1\xE9\xCA\xD2WiFi");
    EXPECT_EQ(text(133, 32), "quorvane123");
    EXPECT_EQ(sim::Hex(std::span(p).subspan(165)), "01 C0 A8 01 32 FF FF FF 00 C0 A8 01 01");
}

TEST(SimTerminal, RestartIsDeafForThePauseThenWorking) {
    // Ready, MODE_CONFIG and a 2000 ms restart pause. The work-mode request is answered with only
    // its command and tag and starts the pause: at 1999 ms the terminal is still restarting and at
    // 2000 ms it is not, so the pause is half-open. Connect then reports ready with MODE_WORK, so
    // the mode change held across the restart.
    sim::Terminal terminal({true, MODE_CONFIG, std::chrono::milliseconds{2000}});
    const auto t0 = sim::Clock::now();
    auto answer = terminal.Handle(Bytes{CMD_WORK_MODE, DATA_TAG, 0}, t0, false);
    EXPECT_EQ(answer.data, (Bytes{CMD_WORK_MODE, DATA_TAG}));
    EXPECT_TRUE(terminal.Restarting(t0 + std::chrono::milliseconds{1999}));
    EXPECT_FALSE(terminal.Restarting(t0 + std::chrono::milliseconds{2000}));
    answer = terminal.Handle(Bytes{CMD_CONNECT, DATA_TAG}, t0 + std::chrono::milliseconds{2000}, false);
    EXPECT_EQ(answer.data, (Bytes{CMD_CONNECT, DATA_TAG, 1, MODE_WORK}));
}

TEST(SimTerminal, ABootingTerminalAnswersNotReadyUntilItsTimeHasPassed) {
    // The fourth value, 500 ms, delays readiness: connect at t0 reports 0 with the configured
    // mode, and after 501 ms reports 1.
    sim::Terminal terminal(
        {true, MODE_CONFIG, std::chrono::milliseconds{2000}, std::chrono::milliseconds{500}});
    const auto t0 = sim::Clock::now();
    EXPECT_EQ(terminal.Handle(Bytes{CMD_CONNECT, DATA_TAG}, t0, false).data,
              (Bytes{CMD_CONNECT, DATA_TAG, 0, MODE_CONFIG}));
    EXPECT_EQ(terminal.Handle(Bytes{CMD_CONNECT, DATA_TAG}, t0 + std::chrono::milliseconds{501}, false).data,
              (Bytes{CMD_CONNECT, DATA_TAG, 1, MODE_CONFIG}));
}

TEST(SimTerminal, RefusedOrShortDownloadKeepsTheRecord) {
    sim::Terminal terminal({});
    Bytes full = DataOf(WriteNetRequest(sim::NetPayload{}));
    // full is the write-net data for a default NetPayload; with true as the last argument the
    // reply ends in 0 and carries a problem text.
    auto refused = terminal.Handle(full, sim::Clock::now(), true);
    EXPECT_EQ(refused.data, (Bytes{CMD_WRITE_NET, DATA_TAG, 0}));
    EXPECT_FALSE(refused.problem.empty());
    // Dropping one byte leaves 177 of the 178 net payload bytes, and the problem text must name
    // that count.
    Bytes cut(full.begin(), full.end() - 1);
    auto shortened = terminal.Handle(cut, sim::Clock::now(), false);
    EXPECT_EQ(shortened.data, (Bytes{CMD_WRITE_NET, DATA_TAG, 0}));
    EXPECT_NE(shortened.problem.find("177"), std::string::npos);
    // Neither the refusal nor the short download changes the stored net parameters, which stay at
    // their defaults.
    EXPECT_EQ(terminal.Net(), sim::DefaultNetPayload());
}

struct FaultTextCase {
    const char* text;
    bool valid;
    // kind, command and count are compared only for valid cases; invalid ones carry K::Silent and
    // kNone as fillers.
    sim::FaultKind kind;
    std::optional<uint8_t> command;
    std::optional<unsigned> count;
    // A substring the parse error must contain; checked only when valid is false.
    const char* errorPart;
};

void PrintTo(const FaultTextCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class FaultText : public testing::TestWithParam<FaultTextCase> {};

TEST_P(FaultText, Parses) {
    std::string error;
    auto fault = sim::ParseFault(GetParam().text, error);
    // ASSERT ends the case on a mismatch, so the branch below always matches what the case
    // expects; the error is printed to explain an unexpected failure.
    ASSERT_EQ(fault.has_value(), GetParam().valid) << error;
    if (fault) {
        EXPECT_EQ(fault->kind, GetParam().kind);
        EXPECT_EQ(fault->command, GetParam().command);
        EXPECT_EQ(fault->count, GetParam().count);
    } else {
        EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
    }
}

using K = sim::FaultKind;
// Spells an absent command or count in the table below.
constexpr auto kNone = std::nullopt;

// With two fields a number is read as the count (split:3) and a name as the command; with three
// the middle must be a command, so late:1:2 fails on '1'. Counts must be positive decimal numbers
// that fit, so 0, x, an empty count and 99999999999 are refused; short and refuse are limited to
// the commands their messages name.
INSTANTIATE_TEST_SUITE_P(
    Sim, FaultText,
    testing::Values(FaultTextCase{"checksum", true, K::Checksum, kNone, kNone, ""},
                    FaultTextCase{"silent:read-run", true, K::Silent, CMD_READ_RUN, kNone, ""},
                    FaultTextCase{"split:3", true, K::Split, kNone, 3u, ""},
                    FaultTextCase{"noise:0f:2", true, K::Noise, CMD_0F, 2u, ""},
                    FaultTextCase{"short:read-net:1", true, K::Short, CMD_READ_NET, 1u, ""},
                    FaultTextCase{"refuse:write-run", true, K::Refuse, CMD_WRITE_RUN, kNone, ""},
                    FaultTextCase{"vanish:work-mode", true, K::Vanish, CMD_WORK_MODE, kNone, ""},
                    FaultTextCase{"", false, K::Silent, kNone, kNone, "unknown fault"},
                    FaultTextCase{"bogus", false, K::Silent, kNone, kNone, "unknown fault 'bogus'"},
                    FaultTextCase{"late:nosuch", false, K::Silent, kNone, kNone, "unknown command 'nosuch'"},
                    FaultTextCase{"late:1:2", false, K::Silent, kNone, kNone, "unknown command '1'"},
                    FaultTextCase{"late:read-run:0", false, K::Silent, kNone, kNone, "bad count '0'"},
                    FaultTextCase{"late:read-run:x", false, K::Silent, kNone, kNone, "bad count 'x'"},
                    FaultTextCase{"late:99999999999", false, K::Silent, kNone, kNone, "bad count"},
                    FaultTextCase{"late:read-run:", false, K::Silent, kNone, kNone, "bad count ''"},
                    FaultTextCase{"a:b:c:d", false, K::Silent, kNone, kNone, "more than"},
                    FaultTextCase{"short:connect", false, K::Silent, kNone, kNone, "read-run and read-net"},
                    FaultTextCase{"refuse:read-run", false, K::Silent, kNone, kNone,
                                  "write-run and write-net"}));

TEST(SimFaultPlan, CountsOnlyTheRepliesItApplyTo) {
    std::string error;
    // checksum is limited to two read-run replies; short, with no command or count, applies to
    // each reply it can shape, which here means read-run and read-net but not connect.
    sim::FaultPlan plan({*sim::ParseFault("checksum:read-run:2", error), *sim::ParseFault("short", error)});
    EXPECT_TRUE(plan.Take(CMD_CONNECT).Empty());
    EXPECT_EQ(plan.Take(CMD_READ_RUN).Names(), "checksum, short");
    // A read-net reply does not use up the checksum's read-run count.
    EXPECT_EQ(plan.Take(CMD_READ_NET).Names(), "short");
    EXPECT_EQ(plan.Take(CMD_READ_RUN).Names(), "checksum, short");
    // The two earlier read-run replies have used up checksum, so the third gets only short, which
    // has no count and keeps applying.
    EXPECT_EQ(plan.Take(CMD_READ_RUN).Names(), "short");
}

TEST(SimDeliver, SplitNoiseDuplicateAndLateShapeTheTransmission) {
    sim::FaultSet faults;
    faults.Add(K::Split);
    faults.Add(K::Noise);
    faults.Add(K::Duplicate);
    faults.Add(K::Late);
    const Bytes frame = ReplyFrame(DataOf(ReadNetRequest()));
    const auto now = sim::Clock::now();
    // Over 50 seeds: delivery is due after the full 11000 ms late delay; the first segment is 1 to
    // 8 noise bytes with no FRAME_START; each later piece is at most 12 bytes after a gap of 1 to
    // 20; and the pieces joined give the frame exactly twice, so splitting and duplication neither
    // lose nor reorder bytes.
    for (uint32_t seed = 0; seed < 50; ++seed) {
        std::mt19937 random(seed);
        sim::Transmission t = sim::Deliver(faults, frame, now, std::chrono::milliseconds{11000}, random);
        EXPECT_EQ(t.due, now + std::chrono::milliseconds{11000});
        ASSERT_GE(t.segments.size(), 5u);  // noise and at least two pieces of each copy
        const Bytes& noise = t.segments.front().bytes;
        EXPECT_GE(noise.size(), 1u);
        EXPECT_LE(noise.size(), 8u);
        EXPECT_EQ(std::count(noise.begin(), noise.end(), FRAME_START), 0);
        Bytes rest;
        for (size_t i = 1; i < t.segments.size(); ++i) {
            EXPECT_LE(t.segments[i].bytes.size(), 12u);
            EXPECT_GE(t.segments[i].gap.count(), 1);
            EXPECT_LE(t.segments[i].gap.count(), 20);
            rest.insert(rest.end(), t.segments[i].bytes.begin(), t.segments[i].bytes.end());
        }
        EXPECT_EQ(rest, Join({frame, frame}));
    }
}

// The noise of noise68 comes first, whole, and holds what trips a receiver up: across seeds,
// lone start bytes and the start of a header.
TEST(SimDeliver, Noise68PrecedesTheFrameWithStartBytesAndPartialHeaders) {
    sim::FaultSet faults;
    faults.Add(K::Noise68);
    const Bytes frame = ReplyFrame(DataOf(ReadNetRequest()));
    const Bytes headerStart = {FRAME_START, FRAME_ADDRESS_BYTE, FRAME_ADDRESS_BYTE};
    bool sawHeaderStart = false;
    // Each seed must give the noise and then the unchanged frame; the partial header need appear
    // for only some seed, so sawHeaderStart accumulates across the loop.
    for (uint32_t seed = 0; seed < 100; ++seed) {
        std::mt19937 random(seed);
        sim::Transmission t =
            sim::Deliver(faults, frame, sim::Clock::now(), std::chrono::milliseconds{0}, random);
        ASSERT_EQ(t.segments.size(), 2u);
        EXPECT_EQ(t.segments[1].bytes, frame);
        const Bytes& noise = t.segments[0].bytes;
        EXPECT_FALSE(noise.empty());
        sawHeaderStart = sawHeaderStart || std::search(noise.begin(), noise.end(), headerStart.begin(),
                                                       headerStart.end()) != noise.end();
    }
    EXPECT_TRUE(sawHeaderStart);
}

TEST(SimFaultPlan, MixDrawsEveryApplicableFaultButVanishFromTheSeed) {
    sim::FaultSet all;
    std::mt19937 random(1);
    // With probability 1.0 every fault that can apply to a read-run reply is drawn, in the order
    // Names() lists them; vanish is never drawn, and refuse, limited to write-run and write-net,
    // is absent as well.
    sim::AddMixedFaults(all, CMD_READ_RUN, 1.0, random);
    EXPECT_EQ(all.Names(),
              "silent, late, checksum, address, tag, code, split, noise, noise68, duplicate, other, short");
    sim::FaultSet none;
    // Probability 0.0 draws nothing, even for a command that refuse could apply to.
    sim::AddMixedFaults(none, CMD_WRITE_NET, 0.0, random);
    EXPECT_TRUE(none.Empty());
    // Two generators with the same seed must draw the same faults in each of 20 rounds, so a run
    // can be repeated from its seed.
    std::mt19937 first(42);
    std::mt19937 second(42);
    for (int i = 0; i < 20; ++i) {
        sim::FaultSet a;
        sim::FaultSet b;
        sim::AddMixedFaults(a, CMD_WRITE_RUN, 0.3, first);
        sim::AddMixedFaults(b, CMD_WRITE_RUN, 0.3, second);
        EXPECT_EQ(a.Names(), b.Names());
    }
}

TEST(SimDeliver, DataAndFrameFaults) {
    sim::FaultSet shortCode;
    shortCode.Add(K::Short);
    shortCode.Add(K::Code);
    // data holds command, tag and a payload of RUN_PAYLOAD_SIZE bytes valued 5.
    Bytes data = DataOf(ReplyFrame(Join({{CMD_READ_RUN, DATA_TAG}, Bytes(RUN_PAYLOAD_SIZE, 5)})));
    sim::CorruptData(shortCode, CMD_READ_RUN, data);
    // Short keeps half the payload after command and tag, and Code replaces the command byte with
    // one IsKnownCommand rejects.
    EXPECT_EQ(data.size(), 2 + RUN_PAYLOAD_SIZE / 2);
    EXPECT_FALSE(sim::IsKnownCommand(data[0]));

    sim::FaultSet both;
    both.Add(K::Address);
    both.Add(K::Checksum);
    // Pins the whole reply frame for command 0F with only its tag as data when both the address
    // and checksum faults apply.
    Bytes frame = sim::BuildReplyFrame(both, {CMD_0F, DATA_TAG});
    EXPECT_EQ(sim::Hex(frame), "68 88 88 88 88 88 89 68 80 02 0F EB 7E 16");
}

// A fake line: records what was written and when.
struct Recorder {
    // Each call's time stamp and the bytes it accepted, in call order.
    std::vector<std::pair<sim::Clock::time_point, Bytes>> writes;
    sim::Clock::time_point now;
    long limit = 1 << 20;  // bytes the line takes per call
    // Takes at most limit bytes and returns how many, like a write that accepts only part of its
    // input; the stamp is whatever now the test set before pumping.
    long Write(const uint8_t* bytes, size_t count) {
        const size_t n = std::min<size_t>(count, static_cast<size_t>(limit));
        writes.emplace_back(now, Bytes(bytes, bytes + n));
        return static_cast<long>(n);
    }
    // Concatenates every accepted write in order, dropping the timing.
    Bytes All() const {
        Bytes all;
        for (const auto& w : writes) {
            all.insert(all.end(), w.second.begin(), w.second.end());
        }
        return all;
    }
};

sim::Transmission Plain(sim::Clock::time_point due, Bytes bytes) {
    // One segment with a zero gap, due at due.
    return {due, {{{}, std::move(bytes)}}};
}

TEST(SimOutput, PacingLetsOutOneByteEach2_08ms) {
    sim::OutputQueue queue(true);
    Recorder line;
    auto write = [&line](const uint8_t* b, size_t n) { return line.Write(b, n); };
    const auto t0 = sim::Clock::now();
    // 48 bytes valued 0 to 47, so order and completeness show in one comparison.
    Bytes bytes(48);
    std::iota(bytes.begin(), bytes.end(), 0);
    queue.Add(Plain(t0, bytes));
    line.now = t0;
    // At t0 only the first byte may go, and the queue asks to be woken one byte time later.
    auto next = queue.Pump(t0, write, [](const sim::Transmission&) {});
    ASSERT_EQ(line.All().size(), 1u);
    ASSERT_TRUE(next.wake);
    EXPECT_EQ(*next.wake, t0 + sim::kByteTime);
    // Late by ten byte times: the ten bytes due by then go out together.
    line.now = t0 + 10 * sim::kByteTime;
    queue.Pump(line.now, write, [](const sim::Transmission&) {});
    EXPECT_EQ(line.All().size(), 11u);
    // Byte k is due at t0 + k byte times, so by 47 byte times the last byte is due and the queue
    // has nothing left to wake for.
    line.now = t0 + 47 * sim::kByteTime;
    next = queue.Pump(line.now, write, [](const sim::Transmission&) {});
    EXPECT_EQ(line.All(), bytes);
    EXPECT_FALSE(next.wake);
    EXPECT_TRUE(queue.Idle());
}

// An adapter's bursts: four bytes at once, each burst 500 us later than the line alone would
// bring it; the next reply waits until the line has carried the last burst.
TEST(SimOutput, BurstsComeWholeAndALittleSlowerThanTheLine) {
    const sim::Bursts bursts{4, std::chrono::microseconds{500}};
    // One burst's span: four byte times plus the 500 us extra.
    const auto period = 4 * sim::kByteTime + bursts.gap;
    sim::OutputQueue queue(true, bursts);
    Recorder line;
    auto write = [&line](const uint8_t* b, size_t n) { return line.Write(b, n); };
    auto pump = [&](sim::Clock::time_point at) {
        line.now = at;
        return queue.Pump(at, write, [](const sim::Transmission&) {});
    };
    const auto t0 = sim::Clock::now();
    Bytes bytes(10);
    std::iota(bytes.begin(), bytes.end(), 0);
    queue.Add(Plain(t0, bytes));
    queue.Add(Plain(t0, {0xAA}));
    // The first burst goes whole at t0; the next is due one period later and not a nanosecond
    // sooner.
    auto next = pump(t0);
    EXPECT_EQ(line.All(), (Bytes{0, 1, 2, 3}));
    ASSERT_TRUE(next.wake);
    EXPECT_EQ(*next.wake, t0 + period);
    pump(t0 + period - std::chrono::nanoseconds{1});
    EXPECT_EQ(line.All().size(), 4u) << "a burst came early";
    // Late by a whole burst: the two bursts due by then go out together, the short last one whole.
    next = pump(t0 + 2 * period);
    EXPECT_EQ(line.All(), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_TRUE(next.wake);
    // 0xAA, queued behind the ten bytes, is due only one byte time after 2 * period.
    EXPECT_EQ(*next.wake, t0 + 2 * period + sim::kByteTime);
    next = pump(*next.wake);
    EXPECT_EQ(line.All().back(), 0xAA);
    EXPECT_FALSE(next.wake);
}

TEST(SimOutput, LaterDueTransmissionLetsOthersPassAndGapsAreKept) {
    // Unpaced: bytes go as soon as they are due, limited only by what the line accepts.
    sim::OutputQueue queue(false);
    Recorder line;
    line.limit = 3;  // a line that takes only part of what is offered
    auto write = [&line](const uint8_t* b, size_t n) { return line.Write(b, n); };
    const auto t0 = sim::Clock::now();
    // Added first but due 11 s later; the next transmission, due at t0, has a 4-byte segment and
    // then a 1-byte segment 5 ms later.
    queue.Add(Plain(t0 + std::chrono::seconds{11}, {0xAA}));
    queue.Add({t0, {{{}, {1, 2, 3, 4}}, {std::chrono::milliseconds{5}, {5}}}});
    int started = 0;
    auto onStart = [&started](const sim::Transmission&) { ++started; };
    auto pump = [&](sim::Clock::time_point at) {
        line.now = at;
        return queue.Pump(at, write, onStart);
    };
    auto next = pump(t0);
    EXPECT_EQ(line.All(), (Bytes{1, 2, 3}));
    // The line took only 3 of the 4 bytes, so the fourth goes on the next pump.
    next = pump(*next.wake);
    EXPECT_EQ(line.All(), (Bytes{1, 2, 3, 4}));
    ASSERT_TRUE(next.wake);
    // The 5 ms gap is counted from when the previous segment finished going out, not from t0.
    EXPECT_EQ(*next.wake, line.now + std::chrono::milliseconds{5});
    next = pump(*next.wake);
    EXPECT_EQ(line.All(), (Bytes{1, 2, 3, 4, 5}));
    ASSERT_TRUE(next.wake);
    EXPECT_EQ(*next.wake, t0 + std::chrono::seconds{11});
    pump(*next.wake);
    EXPECT_EQ(line.All(), (Bytes{1, 2, 3, 4, 5, 0xAA}));
    // onStart runs once per transmission, not per segment or per partial write.
    EXPECT_EQ(started, 2);
}

TEST(SimOutput, LineFailureIsReported) {
    sim::OutputQueue queue(false);
    queue.Add(Plain(sim::Clock::now(), {1}));
    // A write callback that returns -1 makes Pump set lineFailed.
    auto next = queue.Pump(
        sim::Clock::now(), [](const uint8_t*, size_t) { return -1L; }, [](const sim::Transmission&) {});
    EXPECT_TRUE(next.lineFailed);
}

sim::ParsedCommandLine Parse(std::vector<const char*> args) {
    // ParseCommandLine reads argv as main receives it, with the program name first, so a name is
    // prepended.
    args.insert(args.begin(), "quorvane-sim");
    return sim::ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(SimOptions, DefaultsAreReadyConfigurationPacedNoFaults) {
    auto parsed = Parse({});
    ASSERT_EQ(parsed.action, sim::ParsedCommandLine::Action::Run);
    const auto& o = parsed.options;
    EXPECT_TRUE(o.device.empty());
    EXPECT_TRUE(o.pathFile.empty());
    EXPECT_EQ(o.exitWith, 0);
    EXPECT_TRUE(o.pacing);
    EXPECT_FALSE(o.verbose);
    EXPECT_TRUE(o.terminal.ready);
    EXPECT_EQ(o.terminal.mode, MODE_CONFIG);
    // 11000 ms is also the default the help text shows for the late delay.
    EXPECT_EQ(o.lateDelay, std::chrono::milliseconds{11000});
    EXPECT_TRUE(o.faults.empty());
}

TEST(SimOptions, EveryOptionIsTaken) {
    // Every value option once, including --restart-ms 0, which is accepted, and two --fault
    // options.
    auto parsed =
        Parse({"--device",    "/dev/ttyUSB0", "--path-file",    "/tmp/p",      "--exit-with", "123",
               "--no-pacing", "--verbose",    "--not-ready",    "--mode",      "abnormal",    "--restart-ms",
               "0",           "--late-ms",    "12000",          "--seed",      "9",           "--fault",
               "noise",       "--fault",      "late:connect:1", "--fault-mix", "0.25",        "--ready-after",
               "3000",        "--gap-file",   "/tmp/g"});
    ASSERT_EQ(parsed.action, sim::ParsedCommandLine::Action::Run) << parsed.error;
    const auto& o = parsed.options;
    EXPECT_EQ(o.device, "/dev/ttyUSB0");
    EXPECT_EQ(o.pathFile, "/tmp/p");
    EXPECT_EQ(o.exitWith, 123);
    EXPECT_FALSE(o.pacing);
    EXPECT_TRUE(o.verbose);
    EXPECT_FALSE(o.terminal.ready);
    EXPECT_EQ(o.terminal.mode, sim::MODE_ABNORMAL);
    EXPECT_EQ(o.terminal.restartPause, std::chrono::milliseconds{0});
    EXPECT_EQ(o.lateDelay, std::chrono::milliseconds{12000});
    EXPECT_EQ(o.seed, 9u);
    ASSERT_EQ(o.faults.size(), 2u);
    // Faults keep their command-line order: late:connect:1, given second, is second.
    EXPECT_EQ(o.faults[1].kind, K::Late);
    EXPECT_EQ(o.faultMix, 0.25);
    EXPECT_EQ(o.terminal.readyAfter, std::chrono::milliseconds{3000});
    EXPECT_EQ(o.gapFile, "/tmp/g");
}

TEST(SimOptions, BurstIsTakenWithPacing) {
    auto parsed = Parse({"--burst", "8:250"});
    ASSERT_EQ(parsed.action, sim::ParsedCommandLine::Action::Run) << parsed.error;
    EXPECT_EQ(parsed.options.bursts.size, 8u);
    EXPECT_EQ(parsed.options.bursts.gap, std::chrono::microseconds{250});
    // Without --burst each burst is a single byte.
    EXPECT_EQ(Parse({}).options.bursts.size, 1u);
}

struct BadOptionCase {
    std::vector<const char*> args;
    const char* errorPart;
};

void PrintTo(const BadOptionCase& c, std::ostream* os) {
    *os << c.errorPart;
}

class BadOption : public testing::TestWithParam<BadOptionCase> {};

// Each case must end in Action::Error with a message containing errorPart. --mode --verbose shows
// a word that looks like an option is taken as the value and refused; 4294967296 is 2^32, just
// past what a 32-bit seed holds; --burst cannot be combined with --no-pacing.
TEST_P(BadOption, IsRefusedWithAMessage) {
    auto parsed = Parse(GetParam().args);
    EXPECT_EQ(parsed.action, sim::ParsedCommandLine::Action::Error);
    EXPECT_NE(parsed.error.find(GetParam().errorPart), std::string::npos) << parsed.error;
}

// A value given again is checked each time, not only the last; numbers are decimal only.
INSTANTIATE_TEST_SUITE_P(
    Sim, BadOption,
    testing::Values(
        BadOptionCase{{"--frob"}, "not expected: --frob"}, BadOptionCase{{"extra"}, "not expected: extra"},
        BadOptionCase{{"--device"}, "--device: 1 required PATH missing"},
        BadOptionCase{{"--device", ""}, "bad value '' for --device"},
        BadOptionCase{{"--mode", "sideways"}, "bad value 'sideways' for --mode"},
        BadOptionCase{{"--mode", "bogus", "--mode", "work"}, "bad value 'bogus' for --mode"},
        BadOptionCase{{"--mode", "--verbose"}, "bad value '--verbose' for --mode"},
        BadOptionCase{{"--mode", "256"}, "for --mode"}, BadOptionCase{{"--late-ms", "-1"}, "for --late-ms"},
        BadOptionCase{{"--restart-ms", "2s"}, "for --restart-ms"},
        BadOptionCase{{"--ready-after", "-5"}, "for --ready-after"},
        BadOptionCase{{"--exit-with", "0"}, "for --exit-with"}, BadOptionCase{{"--seed", "x"}, "for --seed"},
        BadOptionCase{{"--seed", "0x10"}, "for --seed"},
        BadOptionCase{{"--seed", "4294967296"}, "for --seed"},
        BadOptionCase{{"--fault-mix", "1.5"}, "for --fault-mix"},
        BadOptionCase{{"--fault-mix", "nan"}, "for --fault-mix"},
        BadOptionCase{{"--fault", "bogus"}, "unknown fault"},
        BadOptionCase{{"--burst", "1:0"}, "bad value '1:0' for --burst"},
        BadOptionCase{{"--burst", "256:0"}, "for --burst"}, BadOptionCase{{"--burst", "8"}, "for --burst"},
        BadOptionCase{{"--burst", "8:-1"}, "for --burst"},
        BadOptionCase{{"--burst", "8:1000001"}, "for --burst"},
        BadOptionCase{{"--burst", "8:"}, "for --burst"},
        BadOptionCase{{"--burst", "8:100", "--no-pacing"}, "cannot go with --no-pacing"}));

TEST(SimOptions, TheLastOfARepeatedValueCounts) {
    // Both repeated options end with their last value; the BadOption table shows earlier values
    // are still checked.
    auto parsed = Parse({"--mode", "work", "--mode", "abnormal", "--late-ms", "5", "--late-ms", "6"});
    ASSERT_EQ(parsed.action, sim::ParsedCommandLine::Action::Run) << parsed.error;
    EXPECT_EQ(parsed.options.terminal.mode, sim::MODE_ABNORMAL);
    EXPECT_EQ(parsed.options.lateDelay, std::chrono::milliseconds{6});
}

// The man page is made from the help, so its sections are the help's groups, in this order.
TEST(SimOptions, UsageKeepsItsGroupsInOrder) {
    // Each heading must come after the one before; previous starts at 0 and every heading opens
    // with a line feed, so even the first must follow the usage's opening text.
    const std::string usage = sim::UsageText();
    size_t previous = 0;
    for (const char* heading : {"\nLine:\n", "\nTerminal:\n", "\nStored parameters", "\nFaults",
                                "\nOutput:\n", "\nFault names:\n", "\nExit status:"}) {
        const size_t at = usage.find(heading);
        ASSERT_NE(at, std::string::npos) << heading;
        EXPECT_GT(at, previous) << heading;
        previous = at;
    }
}

TEST(SimOptions, HelpWinsAndUsageNamesEveryOption) {
    // --help wins even after another valid option.
    EXPECT_EQ(Parse({"--verbose", "--help"}).action, sim::ParsedCommandLine::Action::Help);
    const std::string usage = sim::UsageText();
    for (const char* option :
         {"--device", "--path-file",  "--exit-with",   "--no-pacing",   "--not-ready",    "--ready-after",
          "--mode",   "--restart-ms", "--run-payload", "--net-payload", "--payload-file", "--dump-file",
          "--fault",  "--fault-mix",  "--late-ms",     "--seed",        "--verbose",      "--gap-file",
          "--help",   "--version",    "--burst"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    // Each fault name must appear as an indented entry with a space after it; the loop casts each
    // index from 0 to kFaultKinds - 1 to a FaultKind, so it reaches every kind only while the
    // enumerators run from 0 without gaps.
    for (size_t k = 0; k < sim::kFaultKinds; ++k) {
        EXPECT_NE(usage.find("  " + std::string(sim::FaultName(static_cast<K>(k))) + " "), std::string::npos);
    }
}

}  // namespace
}  // namespace simtest
