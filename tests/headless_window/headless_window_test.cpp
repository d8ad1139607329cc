#include "window/headless_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Counts expiries and lets the test wait for a number of them without sleeping blindly.
struct Expiries {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    void Add() {
        std::lock_guard lock(mutex);
        ++count;
        changed.notify_all();
    }
    bool WaitFor(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return count >= n; });
    }
};

TEST(HeadlessWindowTimers, ArmedTimerFiresEveryPeriodUntilKilled) {
    win::HeadlessWindow window;
    Expiries expiries;
    window.OnTimer([&](int timerId) {
        EXPECT_EQ(timerId, 7);
        expiries.Add();
    });
    window.SetTimer(7, 10);
    ASSERT_TRUE(expiries.WaitFor(3));
    window.KillTimer(7);
    int atKill = expiries.count;
    std::this_thread::sleep_for(50ms);
    // At most one expiry that was already running when the timer was killed.
    EXPECT_LE(expiries.count, atKill + 1);
    EXPECT_FALSE(window.TimerRunning(7));
}

TEST(HeadlessWindowTimers, HandlerMayKillItsOwnTimerAndRearmRestarts) {
    win::HeadlessWindow window;
    Expiries expiries;
    window.OnTimer([&](int timerId) {
        window.KillTimer(timerId);
        expiries.Add();
    });
    window.SetTimer(1, 10);
    ASSERT_TRUE(expiries.WaitFor(1));
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(expiries.count, 1);
    window.SetTimer(1, 10);
    ASSERT_TRUE(expiries.WaitFor(2));
    EXPECT_EQ(window.TimerArmCount(1), 2u);
}

TEST(HeadlessWindowTimers, WithoutHandlerTimersAreOnlyRecorded) {
    win::HeadlessWindow window;
    window.SetTimer(2, 10);
    EXPECT_TRUE(window.TimerRunning(2));
    window.KillTimer(2);
    EXPECT_FALSE(window.TimerRunning(2));
}

TEST(HeadlessWindowTimers, DestroyingTheWindowStopsARunningTimer) {
    Expiries expiries;
    {
        win::HeadlessWindow window;
        window.OnTimer([&](int) { expiries.Add(); });
        window.SetTimer(3, 10);
        ASSERT_TRUE(expiries.WaitFor(1));
    }
    int atEnd = expiries.count;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(expiries.count, atEnd);
}

TEST(HeadlessWindowMessages, PostedMessagesAreRecordedInOrderAndHooked) {
    win::HeadlessWindow window;
    std::vector<unsigned> hooked;
    window.OnPostMessage([&](const win::RecordedMessage& m) { hooked.push_back(m.message); });
    window.PostMessage(win::WM_USER + 1, 2, 3);
    window.PostMessage(win::WM_USER + 2, 0, 0);
    auto posted = window.Posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].wParam, 2u);
    EXPECT_EQ(posted[1].message, win::WM_USER + 2);
    EXPECT_EQ(hooked, (std::vector<unsigned>{win::WM_USER + 1, win::WM_USER + 2}));
}

}  // namespace
