// Reading, writing and closing an open port, over a pty pair.

#include <algorithm>
#include <atomic>
#include <numeric>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/serial/port_fixture.h"

namespace serial_test {
namespace {

// Because 7 and 256 share no factor, the first 256 values all differ, so a lost or reordered byte
// shows. Index 0 gives 1, index 1 gives 8, and index 37 gives 260, which wraps to 4.
std::vector<uint8_t> Sequence(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    return bytes;
}

// waiting is how many bytes sit at the slave before the read, asked the count passed to Read, and
// expected what Read must return.
struct ReadCase {
    size_t waiting;
    uint32_t asked;
    uint32_t expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.waiting << " waiting, " << c.asked << " asked";
}

class ReadTest : public PortFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTest, CopiesOnlyBytesAlreadyWaiting) {
    const ReadCase& c = GetParam();
    ASSERT_TRUE(port.Open());
    const std::vector<uint8_t> sent = Sequence(c.waiting);
    SendFromTerminal(sent);

    // Four guard bytes of 0xEE past the asked count show whether Read wrote beyond the bytes it
    // reports.
    std::vector<uint8_t> buffer(c.asked + 4, 0xEE);
    // Read returns what is already queued, up to the asked count, without waiting for more. With
    // 20 waiting and 9 asked, 9 come back and 11 stay at the slave.
    ASSERT_EQ(port.Read(buffer.data(), c.asked), c.expected);
    EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + c.expected, buffer.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + c.expected, buffer.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(BytesWaiting(observer), static_cast<int>(c.waiting - c.expected));

    // The rest stays queued, in order, for the next read.
    std::vector<uint8_t> rest(c.waiting + 1);
    // Asking one more than can remain makes the second read return exactly the leftover, 11 in the
    // example above.
    ASSERT_EQ(port.Read(rest.data(), static_cast<uint32_t>(rest.size())), c.waiting - c.expected);
    EXPECT_TRUE(std::equal(sent.begin() + c.expected, sent.end(), rest.begin()));
}

// Asking zero returns 0 and leaves all five bytes queued; 300 waiting goes past a single byte's
// range of counts.
INSTANTIATE_TEST_SUITE_P(Counts, ReadTest,
                         ::testing::Values(ReadCase{0, 9, 0}, ReadCase{4, 9, 4}, ReadCase{20, 9, 9},
                                           ReadCase{9, 9, 9}, ReadCase{5, 0, 0}, ReadCase{300, 267, 267}),
                         [](const auto& info) {
                             return "Waiting" + std::to_string(info.param.waiting) + "Asked" +
                                    std::to_string(info.param.asked);
                         });

// A fresh tty is in cooked mode; frames must pass through untranslated in both directions, with no echo.
TEST_F(PortFixture, EveryByteValuePassesUnchanged) {
    termios cooked{};
    ASSERT_EQ(tcgetattr(observer, &cooked), 0);
    // These flags would translate CR, strip the eighth bit, swallow control bytes and echo; Open
    // must clear them all for the bytes to arrive unchanged.
    cooked.c_iflag |= ICRNL | IXON | ISTRIP | INLCR | BRKINT;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    ASSERT_EQ(tcsetattr(observer, TCSANOW, &cooked), 0);
    ASSERT_TRUE(port.Open());

    std::vector<uint8_t> all(256);
    std::iota(all.begin(), all.end(), 0);
    SendFromTerminal(all);
    std::vector<uint8_t> got(256);
    ASSERT_EQ(port.Read(got.data(), 256), 256u);
    EXPECT_EQ(got, all);
    // An echo would travel back toward the master, where the terminal side reads.
    EXPECT_TRUE(pty.ReadAvailable().empty()) << "the port echoed received bytes";

    ASSERT_TRUE(port.Write(all.data(), 256));
    EXPECT_EQ(pty.ReadExactly(256, std::chrono::seconds(5)), all);
}

TEST_F(PortFixture, ClosedPortReadsNothingAndRefusesWrites) {
    uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> untouched(buffer, buffer + 8);
    // Before any Open, Read gives 0, Write false and Close false, and the buffer keeps its
    // contents.
    EXPECT_EQ(port.Read(buffer, 8), 0u);
    EXPECT_FALSE(port.Write(buffer, 8));
    EXPECT_FALSE(port.Close());

    ASSERT_TRUE(port.Open());
    SendFromTerminal({9, 9, 9});
    EXPECT_TRUE(port.Close());
    // Close clears m_bOpen even with three received bytes still unread.
    EXPECT_EQ(port.m_bOpen, 0);
    EXPECT_EQ(port.Read(buffer, 8), 0u);
    EXPECT_FALSE(port.Write(buffer, 8));
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), untouched);
    EXPECT_TRUE(pty.ReadAvailable().empty());
}

TEST_F(PortFixture, ReopenStartsWithEmptyQueues) {
    ASSERT_TRUE(port.Open());
    SendFromTerminal({1, 2, 3, 4, 5});
    ASSERT_TRUE(port.Close());
    SendFromTerminal({6, 7, 8});
    ASSERT_TRUE(port.Open());
    // Open purges the slave's input, so both the bytes left unread before Close and those sent
    // while closed are gone.
    EXPECT_EQ(BytesWaiting(observer), 0);
    uint8_t buffer[16];
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);

    // Fresh bytes still come through after the purge.
    SendFromTerminal({0x68, 0x16});
    ASSERT_EQ(port.Read(buffer, sizeof buffer), 2u);
    EXPECT_EQ(buffer[0], 0x68);
    EXPECT_EQ(buffer[1], 0x16);
}

// Switching COM numbers between Close and Open: the line used is the new one, from a clean start.
TEST_F(PortFixture, ReopenOnAnotherPortUsesItFromACleanStart) {
    testing_support::PtyPair other;
    setenv("QUORVANE_COM4", other.SlavePath().c_str(), 1);
    // The watch descriptor is opened before the port can take this tty exclusively.
    const int watch = ::open(other.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.Close());
    other.Write({1, 2, 3});
    ASSERT_TRUE(WaitFor([&] { return BytesWaiting(watch) == 3; }));

    port.SetParams(4, 8, 0, 0, 4800);
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(port.LastOpenDevice(), other.SlavePath());
    // The three bytes queued on the new line before this Open were purged.
    EXPECT_EQ(BytesWaiting(watch), 0);
    const std::vector<uint8_t> frame = {0x68, 0x16};
    EXPECT_TRUE(port.Write(frame.data(), 2));
    EXPECT_EQ(other.ReadExactly(2, std::chrono::seconds(5)), frame);
    // Nothing of the frame went to the COM3 pty.
    EXPECT_TRUE(pty.ReadAvailable().empty());

    port.Close();
    ::close(watch);
    unsetenv("QUORVANE_COM4");
}

// The terminal never reads: the pty fills up and the write must still come back.
TEST_F(PortFixture, WriteIntoAStalledLineReturns) {
    ASSERT_TRUE(port.Open());
    const std::vector<uint8_t> big(1 << 20, 0x55);
    const auto start = std::chrono::steady_clock::now();
    // The checks here are only on time and on some bytes reaching the master, not on how many were
    // taken.
    EXPECT_TRUE(port.Write(big.data(), static_cast<uint32_t>(big.size())));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the write hung";
    EXPECT_GT(BytesWaiting(pty.MasterFd()), 0);
}

// More than the pty holds, so the write is still running when Close is called; Close must let it
// finish, which it can do once the terminal starts reading.
TEST_F(PortFixture, CloseWaitsForARunningWrite) {
    ASSERT_TRUE(port.Open());
    const std::vector<uint8_t> frame = Sequence(256 * 1024);
    std::atomic<bool> writeDone{false};
    bool written = false;
    std::thread writer([&] {
        // Write runs on its own thread because it cannot finish until the terminal reads.
        written = port.Write(frame.data(), static_cast<uint32_t>(frame.size()));
        writeDone = true;
    });
    ASSERT_TRUE(WaitFor([&] { return BytesWaiting(pty.MasterFd()) > 0; }));
    // If the write had already ended, Close would not overlap it and the test would prove nothing.
    ASSERT_FALSE(writeDone) << "the pty took the whole frame at once";

    bool closed = false;
    // Close also runs on a thread, since it waits for the write, and the write waits for the
    // reading on the next line.
    std::thread closer([&] { closed = port.Close(); });
    const std::vector<uint8_t> received = pty.ReadExactly(frame.size(), std::chrono::seconds(5));
    writer.join();
    closer.join();

    EXPECT_TRUE(written);
    EXPECT_TRUE(closed);
    EXPECT_EQ(received, frame) << "the port was released under the write";
    uint8_t buffer[4];
    // With both threads joined the port is closed, so Read and Write fail as on a port never
    // opened.
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);
    EXPECT_FALSE(port.Write(buffer, sizeof buffer));
}

struct VanishCase {
    const char* name;
    // Whether the pair's keeper descriptor is closed along with the master.
    bool keeperToo;
};

void PrintTo(const VanishCase& c, std::ostream* os) {
    *os << c.name;
}

class VanishTest : public PortFixture, public ::testing::WithParamInterface<VanishCase> {};

TEST_P(VanishTest, FailedReadsAndWritesWithoutACrash) {
    ASSERT_TRUE(port.Open());
    SendFromTerminal({1, 2, 3});
    CloseObserver();
    if (GetParam().keeperToo) {
        pty.CloseKeeper();
    }
    pty.CloseMaster();

    uint8_t buffer[16] = {};
    // With the far side gone, Read keeps giving 0 and Write false on every try, and the port
    // counts as open until Close, which still succeeds.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);
        EXPECT_FALSE(port.Write(buffer, sizeof buffer));
    }
    EXPECT_EQ(port.m_bOpen, 1) << "only Close ends the open state";
    EXPECT_TRUE(port.Close());
}

INSTANTIATE_TEST_SUITE_P(FarSide, VanishTest,
                         ::testing::Values(VanishCase{"MasterClosed", false},
                                           VanishCase{"MasterAndKeeperClosed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace serial_test
