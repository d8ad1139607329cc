#include "tests/support/headless_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(HeadlessWindowTimers, TimersAreOnlyRecorded) {
    win::HeadlessWindow window;
    window.SetTimer(2, 10);
    EXPECT_TRUE(window.TimerRunning(2));
    window.KillTimer(2);
    EXPECT_FALSE(window.TimerRunning(2));
    window.SetTimer(2, 10);
    EXPECT_EQ(window.TimerArmCount(2), 2u);
    EXPECT_FALSE(window.TimerRunning(3));
}

TEST(HeadlessWindowMessages, PostedMessagesAreRecordedInOrder) {
    win::HeadlessWindow window;
    window.PostMessage(win::WM_USER + 1, 2, 3);
    window.PostMessage(win::WM_USER + 2, 0, 0);
    auto posted = window.Posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].wParam, 2u);
    EXPECT_EQ(posted[1].message, win::WM_USER + 2);
}

}  // namespace
