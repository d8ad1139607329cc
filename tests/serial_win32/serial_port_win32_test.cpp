// The Win32 serial backend on COM1, which the test runner maps to a pseudo-terminal whose far end
// is qv-pty-peer (tests/wine/peer_protocol.h). Run under Wine on Linux; the cases Wine cannot
// emulate say so and why when they skip there.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "serial/serial_port.h"
#include "tests/serial_win32/line_peer.h"
#include "tests/wine/peer_protocol.h"

namespace {

constexpr uint8_t kCom = 1;

std::vector<uint8_t> Pattern(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = peer_protocol::PatternByte(i);
    }
    return bytes;
}

class Win32Port : public ::testing::Test {
protected:
    void SetUp() override {
        m_port.SetParams(kCom, 8, NOPARITY, ONESTOPBIT, 4800);
        ASSERT_TRUE(m_port.Open()) << "COM1 did not open; the runner maps it to the peer's pty";
        ASSERT_TRUE(m_peer.Send("ping"));
        ASSERT_EQ(m_peer.ReadLine(), "pong") << "no peer on COM1";
    }

    CSerialPort m_port;
    LinePeer m_peer{m_port};
};

TEST_F(Win32Port, OpensTheLineAt4800EightNoneOneWithNothingTranslated) {
    ASSERT_TRUE(m_peer.Send("line"));
    EXPECT_EQ(m_peer.ReadLine(), "line speed=4800 csize=8 parenb=0 cstopb=0 raw=1");
    EXPECT_EQ(m_port.LastOpenFailure(), OpenFailure::None);
    EXPECT_EQ(m_port.LastOpenDevice(), "\\\\.\\COM1");
}

TEST_F(Win32Port, CarriesEveryByteValueBothWays) {
    std::vector<uint8_t> all(256);
    for (size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<uint8_t>(i);
    }
    ASSERT_TRUE(m_peer.Send("echo 256"));
    ASSERT_TRUE(m_peer.SendBytes(all));
    EXPECT_EQ(m_peer.ReadBytes(all.size()), all);
}

TEST_F(Win32Port, ReadsALargeReplyInPieces) {
    ASSERT_TRUE(m_peer.Send("send 3000"));
    EXPECT_EQ(m_peer.ReadBytes(3000), Pattern(3000));
}

TEST_F(Win32Port, ReadReturnsAtOnceWithWhatIsQueued) {
    uint8_t buffer[16];
    EXPECT_EQ(m_port.Read(buffer, sizeof buffer), 0u) << "nothing was sent, so nothing may be read";

    // One byte every 300 ms: the first read that gets anything must not wait for the rest.
    ASSERT_TRUE(m_peer.Send("drip 10 300"));
    uint32_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got == 0 && std::chrono::steady_clock::now() < deadline) {
        got = m_port.Read(buffer, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GT(got, 0u);
    EXPECT_LT(got, 10u) << "the read waited for bytes that had not arrived";
    std::vector<uint8_t> all(buffer, buffer + got);
    const std::vector<uint8_t> rest = m_peer.ReadBytes(10 - got);
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(all, Pattern(10));
}

TEST_F(Win32Port, OpenDropsWhatArrivedWhileThePortWasClosed) {
    ASSERT_TRUE(m_peer.Send("later 64 200"));
    ASSERT_TRUE(m_port.Close());
    // The 64 bytes reach the line's input queue while no one has the port open.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(m_port.Open());
    ASSERT_TRUE(m_peer.Send("ping"));
    EXPECT_EQ(m_peer.ReadLine(), "pong") << "bytes from before the open were read";
}

TEST_F(Win32Port, AWriteTheLineCannotTakeEndsAfterTheWriteTimeOut) {
    // The peer stops reading for 6 s; the pty takes a few kilobytes and then no more.
    ASSERT_TRUE(m_peer.Send("hold 6000"));
    const std::vector<uint8_t> flood(256 * 1024, 0xA5);
    EXPECT_TRUE(m_port.Write(flood.data(), static_cast<uint32_t>(flood.size())));

    ASSERT_TRUE(m_peer.Send("sync"));
    const std::string synced = m_peer.ReadLine(std::chrono::seconds(30));
    ASSERT_EQ(synced.rfind("synced ", 0), 0u) << synced;
    // A write that waited for the peer would have sent everything once the peer read again.
    EXPECT_LT(std::stoul(synced.substr(7)), flood.size()) << "the write did not stop at its time-out";
}

// WaitReadable: what ends a wait, and that the byte it takes comes back first.

using Clock = std::chrono::steady_clock;
using Outcome = CSerialPort::WaitOutcome;

class Win32PortWait : public Win32Port {
protected:
    Win32PortWait() : m_wake(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
    ~Win32PortWait() override { CloseHandle(m_wake); }

    // The outcome of one wait and how long it took, in milliseconds.
    std::pair<Outcome, long long> TimedWait(std::chrono::milliseconds most) {
        const auto start = Clock::now();
        const Outcome outcome = m_port.WaitReadable(start + most, m_wake);
        return {outcome, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()};
    }

    HANDLE m_wake;
};

TEST_F(Win32PortWait, BytesEndTheWaitAndTheWaitsByteComesBackFirst) {
    ASSERT_TRUE(m_peer.Send("later 40 300"));
    const auto [outcome, ms] = TimedWait(std::chrono::seconds(5));
    EXPECT_EQ(outcome, Outcome::Readable);
    EXPECT_GE(ms, 200) << "the wait ended before the bytes were sent";
    EXPECT_LT(ms, 2000) << "the bytes did not end the wait";
    // Another wait finds the kept byte at once.
    EXPECT_EQ(TimedWait(std::chrono::seconds(5)).first, Outcome::Readable);

    uint8_t first = 0;
    ASSERT_EQ(m_port.Read(&first, 1), 1u);
    std::vector<uint8_t> all{first};
    const std::vector<uint8_t> rest = m_peer.ReadBytes(39);
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(all, Pattern(40));
}

TEST_F(Win32PortWait, EachByteOfADripWakesAWaitAndNoneIsLostOrReordered) {
    ASSERT_TRUE(m_peer.Send("drip 8 50"));
    std::vector<uint8_t> all;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (all.size() < 8 && Clock::now() < deadline) {
        if (m_port.WaitReadable(deadline, m_wake) != Outcome::Readable) {
            continue;
        }
        // A small buffer, so the kept byte and the queued ones meet in one Read.
        uint8_t buffer[3];
        const uint32_t got = m_port.Read(buffer, sizeof buffer);
        EXPECT_GT(got, 0u) << "a wait said readable but Read found nothing";
        all.insert(all.end(), buffer, buffer + got);
    }
    EXPECT_EQ(all, Pattern(8));
}

TEST_F(Win32PortWait, TheWakeEventEndsTheWaitAndOneSetBeforeIsNotLost) {
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        SetEvent(m_wake);
    });
    const auto [outcome, ms] = TimedWait(std::chrono::seconds(5));
    waker.join();
    EXPECT_EQ(outcome, Outcome::Woken);
    EXPECT_GE(ms, 150);
    EXPECT_LT(ms, 2000);

    SetEvent(m_wake);
    const auto [early, earlyMs] = TimedWait(std::chrono::seconds(5));
    EXPECT_EQ(early, Outcome::Woken);
    EXPECT_LT(earlyMs, 1000);

    // The line still works after the cancelled reads: nothing of a reply went missing.
    ASSERT_TRUE(m_peer.Send("ping"));
    EXPECT_EQ(m_peer.ReadLine(), "pong");
}

TEST_F(Win32PortWait, TheDeadlineEndsAQuietWaitAndNoDeadlineWaitsOnTheOthers) {
    const auto [outcome, ms] = TimedWait(std::chrono::milliseconds(300));
    EXPECT_EQ(outcome, Outcome::Deadline);
    EXPECT_GE(ms, 290);
    EXPECT_LT(ms, 2000);

    ASSERT_TRUE(m_peer.Send("later 1 300"));
    EXPECT_EQ(m_port.WaitReadable(std::nullopt, m_wake), Outcome::Readable);
    EXPECT_EQ(m_peer.ReadBytes(1), Pattern(1));
}

TEST_F(Win32PortWait, CloseEndsAWaitPromptlyAndAClosedPortDoesNotWait) {
    std::atomic<long long> closeMs{-1};
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto start = Clock::now();
        m_port.Close();
        closeMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    });
    const auto [outcome, ms] = TimedWait(std::chrono::seconds(10));
    closer.join();
    EXPECT_EQ(outcome, Outcome::Closed);
    EXPECT_LT(ms, 2000) << "Close did not end the wait";
    EXPECT_LT(closeMs.load(), 1000) << "Close waited for the sleeping wait";

    EXPECT_EQ(TimedWait(std::chrono::seconds(5)).first, Outcome::Closed);
    ASSERT_TRUE(m_port.Open());
    ASSERT_TRUE(m_peer.Send("ping"));
    EXPECT_EQ(m_peer.ReadLine(), "pong");
}

TEST_F(Win32PortWait, AByteKeptByAWaitIsDroppedWithTheRestWhenThePortReopens) {
    ASSERT_TRUE(m_peer.Send("send 4"));
    ASSERT_EQ(TimedWait(std::chrono::seconds(5)).first, Outcome::Readable);
    ASSERT_TRUE(m_port.Close());
    ASSERT_TRUE(m_port.Open());
    ASSERT_TRUE(m_peer.Send("ping"));
    EXPECT_EQ(m_peer.ReadLine(), "pong") << "bytes from before the open were read";
}

// What a pseudo-terminal under Wine cannot show. Each runs on Windows and skips under Wine.

TEST(Win32PortOnWindowsOnly, ASecondOpenOfAHeldPortFails) {
    if (RunningUnderWine()) {
        GTEST_SKIP() << "Wine enforces share modes only for files: a second CreateFile on a held COM "
                        "port succeeds there.";
    }
    CSerialPort first;
    first.SetParams(kCom, 8, NOPARITY, ONESTOPBIT, 4800);
    ASSERT_TRUE(first.Open());
    CSerialPort second;
    second.SetParams(kCom, 8, NOPARITY, ONESTOPBIT, 4800);
    EXPECT_FALSE(second.Open());
    EXPECT_EQ(second.LastOpenFailure(), OpenFailure::Busy);
}

// The driver keeps a port's line settings after it is closed, so a plain handle reads them back.
DCB SettingsOfCom1() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    HANDLE raw =
        CreateFileA("\\\\.\\COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(raw, INVALID_HANDLE_VALUE);
    if (raw != INVALID_HANDLE_VALUE) {
        EXPECT_TRUE(GetCommState(raw, &dcb));
        CloseHandle(raw);
    }
    return dcb;
}

TEST(Win32PortOnWindowsOnly, EvenParityReachesTheLine) {
    if (RunningUnderWine()) {
        GTEST_SKIP() << "A pty has no parity, and Wine reads fParity back as 0: the setting cannot be "
                        "seen from either end.";
    }
    CSerialPort port;
    port.SetParams(kCom, 8, EVENPARITY, ONESTOPBIT, 4800);
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.Close());
    const DCB dcb = SettingsOfCom1();
    EXPECT_EQ(dcb.Parity, EVENPARITY);
    EXPECT_TRUE(dcb.fParity);
    EXPECT_EQ(dcb.BaudRate, 4800u);
}

TEST(Win32PortOnWindowsOnly, OpenLeavesTheModemLinesAlone) {
    if (RunningUnderWine()) {
        GTEST_SKIP() << "A pty has no modem lines: DTR and RTS calls fail there with error 50.";
    }
    const DCB before = SettingsOfCom1();
    CSerialPort port;
    port.SetParams(kCom, 8, NOPARITY, ONESTOPBIT, 4800);
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.Close());
    const DCB after = SettingsOfCom1();
    EXPECT_EQ(after.fDtrControl, before.fDtrControl);
    EXPECT_EQ(after.fRtsControl, before.fRtsControl);
    EXPECT_EQ(after.fOutxCtsFlow, before.fOutxCtsFlow);
}

}  // namespace
