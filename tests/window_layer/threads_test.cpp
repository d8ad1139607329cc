// The thread rules of the Window interface on every backend: calls from a worker are carried out
// on the window thread while it waits, also inside a nested modal run, posted messages keep their
// order, timers fire on the window thread, boxes go through the presenter, and cancelling
// releases waiting workers for good.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/window_driver.h"
#include "tests/window_layer/test_dialog.h"
#include "ui/win/application.h"

namespace wintest {
namespace {

using namespace std::chrono_literals;
using Driver = testing_support::WindowDriver;
using win::Icon;
using win::MessageBoxRequest;

// Waits without serving the window thread's events, so that a posted call stays pending.
bool PollWithoutEvents(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class CrossThread : public ::testing::Test {
protected:
    TestDialog dlg{g_everyKind};
    Driver driver{dlg};
};

TEST_F(CrossThread, WorkerCallCompletesInsideANestedModalRun) {
    TestDialog nested(g_plain, &dlg);
    std::atomic<bool> workerDone{false};
    bool nestedWasOpen = false;
    std::string seen;
    driver.Run([&] {
        std::thread worker([&] {
            dlg.SetText(ID_EDIT, "来自线程");
            seen = dlg.GetText(ID_EDIT);
            workerDone = true;
        });
        // The worker's calls can only be served inside this nested run.
        driver.Run(nested, [&] {
            nestedWasOpen = nested.IsOpen();
            EXPECT_TRUE(driver.PumpUntil([&] { return workerDone.load(); }, 10s));
        });
        worker.join();
    });
    EXPECT_TRUE(workerDone);
    EXPECT_TRUE(nestedWasOpen);
    EXPECT_EQ(seen, "来自线程");
}

TEST_F(CrossThread, PostedMessagesArriveInPostingOrder) {
    constexpr int kCount = 1000;
    std::vector<uintptr_t> received;
    std::thread::id handlerThread;
    dlg.OnMessage(WM_TEST, [&](uintptr_t wParam, intptr_t lParam) {
        EXPECT_EQ(lParam, -intptr_t(wParam));
        handlerThread = std::this_thread::get_id();
        received.push_back(wParam);
    });
    driver.Run([&] {
        EXPECT_TRUE(driver.RunOnWorker([&] {
            for (int i = 0; i < kCount; ++i) {
                dlg.PostMessage(WM_TEST, uintptr_t(i), -intptr_t(i));
                if (i % 100 == 0) {
                    dlg.SetText(ID_EDIT, std::to_string(i));  // a waiting call between posts
                }
            }
        }));
        ASSERT_TRUE(driver.PumpUntil([&] { return received.size() == size_t(kCount); }, 10s));
    });
    ASSERT_EQ(received.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(received[i], uintptr_t(i));
    }
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

TEST_F(CrossThread, TimerArmedByAWorkerFiresOnTheWindowThread) {
    const auto windowThread = std::this_thread::get_id();
    int fired7 = 0;
    int fired8 = 0;
    bool allOnWindowThread = true;
    dlg.OnTimer([&](int timerId) {
        allOnWindowThread = allOnWindowThread && std::this_thread::get_id() == windowThread;
        (timerId == 7 ? fired7 : fired8)++;
    });
    driver.Run([&] {
        EXPECT_TRUE(driver.RunOnWorker([&] {
            dlg.SetTimer(7, 60000);
            dlg.SetTimer(7, 10);  // arming again restarts it with the new period
        }));
        ASSERT_TRUE(driver.PumpUntil([&] { return fired7 >= 2; }));
        EXPECT_TRUE(driver.RunOnWorker([&] { dlg.KillTimer(7); }));
        // KillTimer from a worker returns once the timer has stopped: no expiry follows.
        int afterKill = fired7;
        dlg.SetTimer(8, 10);
        ASSERT_TRUE(driver.PumpUntil([&] { return fired8 >= 5; }));
        EXPECT_EQ(fired7, afterKill);
    });
    EXPECT_TRUE(allOnWindowThread);
}

TEST_F(CrossThread, WorkerBoxGoesThroughThePresenterAndTheWorkerWaitsForIt) {
    const auto windowThread = std::this_thread::get_id();
    std::atomic<bool> resumed{false};
    bool handledMeanwhile = false;
    dlg.OnMessage(win::WM_USER, [&](uintptr_t, intptr_t) { handledMeanwhile = true; });
    bool onWindowThread = false;
    bool workerWaited = false;
    driver.SetWhileBoxOpen([&](const MessageBoxRequest&) {
        onWindowThread = std::this_thread::get_id() == windowThread;
        // The window thread goes on with its messages while the worker waits for the box.
        dlg.PostMessage(win::WM_USER, 0, 0);
        driver.PumpUntil([&] { return handledMeanwhile; });
        workerWaited = !resumed;
    });
    driver.Run([&] {
        std::thread worker([&] {
            dlg.MessageBoxWithDetails("读取失败", "提示", Icon::Error, "校验和错误");
            resumed = true;
        });
        EXPECT_TRUE(driver.PumpUntil([&] { return resumed.load(); }));
        worker.join();
    });
    const auto& requests = driver.Boxes();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, "读取失败");
    EXPECT_EQ(requests[0].caption, "提示");
    EXPECT_EQ(requests[0].icon, Icon::Error);
    EXPECT_EQ(requests[0].details, "校验和错误");
    EXPECT_TRUE(onWindowThread);
    EXPECT_TRUE(handledMeanwhile);
    EXPECT_TRUE(workerWaited);
}

TEST_F(CrossThread, EveryBoxGoesThroughThePresenter) {
    win::AppMessageBox("Windows 通信端口初始化失败。", "quorvane", Icon::Exclamation);
    TestDialog plain(g_plain);
    driver.Run(plain, [&] { plain.MessageBox("串口打开失败", "串口提示", Icon::Error); });
    const auto& requests = driver.Boxes();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].text, "Windows 通信端口初始化失败。");
    EXPECT_EQ(requests[0].caption, "quorvane");
    EXPECT_EQ(requests[0].icon, Icon::Exclamation);
    EXPECT_EQ(requests[1].text, "串口打开失败");
    EXPECT_EQ(requests[1].icon, Icon::Error);
    EXPECT_EQ(requests[1].details, "");
}

TEST_F(CrossThread, CancelReleasesAWaitingWorkerAndLaterCallsReturnAtOnce) {
    int posted = 0;
    dlg.OnMessage(win::WM_USER, [&](uintptr_t, intptr_t) { ++posted; });
    driver.Run([&] {
        dlg.SetText(ID_EDIT, "窗口");
        dlg.SetCurSel(ID_COMBO, 1);
        std::string got = "unset";
        std::thread worker([&] { got = dlg.GetText(ID_EDIT); });
        EXPECT_TRUE(PollWithoutEvents([&] { return driver.CallPending(); }));
        dlg.CancelCrossThreadCalls();
        worker.join();
        EXPECT_EQ(got, "");

        std::thread([&] {
            EXPECT_EQ(dlg.GetText(ID_EDIT), "");
            EXPECT_EQ(dlg.GetCurSel(ID_COMBO), -1);
            EXPECT_FALSE(dlg.IsEnabled(ID_EDIT));
            EXPECT_EQ(dlg.GetAddress(ID_IP), (win::IpAddress{0, 0, 0, 0}));
            dlg.SetText(ID_EDIT, "线程");
            dlg.MessageBox("不应出现", "提示", Icon::Error);
            dlg.PostMessage(win::WM_USER, 0, 0);
        }).join();
        driver.PumpFor(50ms);
        EXPECT_EQ(posted, 0);
        EXPECT_TRUE(driver.Boxes().empty());
        // The window thread itself is not affected.
        EXPECT_EQ(dlg.GetText(ID_EDIT), "窗口");
        EXPECT_EQ(dlg.GetCurSel(ID_COMBO), 1);
    });
}

// A cancel ends the service of one run only: the next modal run of the same dialog carries out
// cross-thread calls, boxes and posted messages again.
TEST_F(CrossThread, SecondRunAfterACancelServesCallsAgain) {
    int posted = 0;
    dlg.OnMessage(win::WM_USER, [&](uintptr_t, intptr_t) { ++posted; });
    std::thread released;
    driver.Run([&] {
        released = std::thread([&] { dlg.GetText(ID_EDIT); });
        EXPECT_TRUE(PollWithoutEvents([&] { return driver.CallPending(); }));
        dlg.CancelCrossThreadCalls();
    });
    driver.Run([&] {
        std::atomic<bool> done{false};
        std::string got;
        std::thread worker([&] {
            dlg.SetText(ID_EDIT, "第二次");
            got = dlg.GetText(ID_EDIT);
            dlg.MessageBox("第二次运行", "提示", Icon::Information);
            dlg.PostMessage(win::WM_USER, 0, 0);
            done = true;
        });
        EXPECT_TRUE(driver.PumpUntil([&] { return done.load() && posted == 1; }));
        worker.join();
        EXPECT_EQ(got, "第二次");
        EXPECT_EQ(driver.Boxes().size(), 1u);
    });
    released.join();
}

TEST_F(CrossThread, WorkerWaitingWhenTheRunEndsIsReleased) {
    std::string got = "unset";
    std::thread worker;
    driver.Run([&] {
        worker = std::thread([&] { got = dlg.GetText(ID_EDIT); });
        EXPECT_TRUE(PollWithoutEvents([&] { return driver.CallPending(); }));
        dlg.EndDialog(win::IDOK);
    });
    worker.join();
    EXPECT_TRUE(got == "" || got == "初始") << got;
}

}  // namespace
}  // namespace wintest
