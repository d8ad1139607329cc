// The thread rules of the Window interface: calls from a worker are carried out on the window
// thread while it waits, posted messages keep their order, timers fire on the window thread,
// boxes go through the presenter, and cancelling releases waiting workers for good.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/win/test_dialog.h"
#include "ui/win/application.h"

namespace wintest {
namespace {

using win::Icon;
using win::MessageBoxRequest;

// Installs a presenter for one test and restores the real box afterwards.
class PresenterGuard {
public:
    // Installs a presenter for one test, and the destructor installs an empty presenter again.
    explicit PresenterGuard(win::MessageBoxPresenter presenter) {
        win::SetMessageBoxPresenter(std::move(presenter));
    }
    ~PresenterGuard() { win::SetMessageBoxPresenter({}); }
};

// Waits without serving the window thread's events, so that a posted call stays pending.
bool PollWithoutEvents(const std::function<bool()>& condition) {
    // The wait sleeps 1 ms between checks and never processes events, so a call from a worker
    // stays in the pending queue. It gives up after 5 s.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool CallPending(win::Dialog& dlg) {
    // pending is read under the dialog's mutex because a worker adds to it from its own thread.
    std::lock_guard lock(dlg.impl()->mutex);
    return !dlg.impl()->pending.empty();
}

enum class NestedLoop { MessageBox, Dialog };

class CrossThreadDuringNestedLoop : public ::testing::TestWithParam<NestedLoop> {};

// The worker's calls arrive while the window thread sits inside a message box or a nested dialog
// owned by dlg. The closer ends that nested loop only after the worker is done, so workerDone
// shows that the nested loop served the calls.
TEST_P(CrossThreadDuringNestedLoop, WorkerCallCompletesWhileTheNestedLoopRuns) {
    TestDialog dlg(g_everyKind);
    TestDialog nested(g_plain, &dlg);
    std::atomic<bool> workerDone{false};
    std::atomic<bool> nestedWasOpen{false};
    std::string seen;
    QDeadlineTimer deadline(5000);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The closer does nothing while there is no modal widget, or while dlg's own window is
        // still the active modal one (the nested loop has not started). It also waits while the
        // worker is unfinished and the 5 s deadline has not passed, so a worker that is never
        // served cannot hang the test.
        if (!modal || modal == &Window(dlg) || !(workerDone || deadline.hasExpired())) {
            return;
        }
        nestedWasOpen = true;
        static_cast<QDialog*>(modal)->done(0);
    });
    RunModal(dlg, [&] {
        std::thread worker([&] {
            dlg.SetText(ID_EDIT, "来自线程");
            seen = dlg.GetText(ID_EDIT);
            workerDone = true;
        });
        closer.start(10);
        // The worker's calls can only be served inside this nested loop.
        if (GetParam() == NestedLoop::MessageBox) {
            dlg.MessageBox("请稍候", "测试", Icon::Information);
        } else {
            nested.DoModal();
        }
        closer.stop();
        worker.join();
    });
    EXPECT_TRUE(workerDone);
    EXPECT_TRUE(nestedWasOpen);
    EXPECT_EQ(seen, "来自线程");
}

INSTANTIATE_TEST_SUITE_P(Window, CrossThreadDuringNestedLoop,
                         ::testing::Values(NestedLoop::MessageBox, NestedLoop::Dialog),
                         [](const ::testing::TestParamInfo<NestedLoop>& info) {
                             return info.param == NestedLoop::MessageBox ? "RealMessageBox" : "NestedDialog";
                         });

// Each post carries lParam = -wParam, which the handler checks. A SetText after every hundredth
// post makes the worker wait for the window thread, and the order of the posts must hold across
// those waits.
TEST(CrossThread, PostedMessagesArriveInPostingOrder) {
    constexpr int kCount = 1000;
    TestDialog dlg(g_everyKind);
    std::vector<uintptr_t> received;
    std::thread::id handlerThread;
    dlg.OnMessage(win::WM_USER + 11, [&](uintptr_t wParam, intptr_t lParam) {
        EXPECT_EQ(lParam, -intptr_t(wParam));
        handlerThread = std::this_thread::get_id();
        received.push_back(wParam);
    });
    RunModal(dlg, [&] {
        RunOnWorker([&] {
            for (int i = 0; i < kCount; ++i) {
                dlg.PostMessage(win::WM_USER + 11, uintptr_t(i), -intptr_t(i));
                if (i % 100 == 0) {
                    dlg.SetText(ID_EDIT, std::to_string(i));  // a waiting call between posts
                }
            }
        });
        // RunOnWorker can return while posted messages are still queued, hence the wait for all
        // 1000.
        ASSERT_TRUE(WaitFor([&] { return received.size() == size_t(kCount); }));
    });
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(received[i], uintptr_t(i));
    }
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

TEST(CrossThread, TimerArmedByAWorkerFiresOnTheWindowThread) {
    const auto windowThread = std::this_thread::get_id();
    TestDialog dlg(g_everyKind);
    int fired7 = 0;
    int fired8 = 0;
    bool allOnWindowThread = true;
    dlg.OnTimer([&](int timerId) {
        allOnWindowThread = allOnWindowThread && std::this_thread::get_id() == windowThread;
        (timerId == 7 ? fired7 : fired8)++;
    });
    RunModal(dlg, [&] {
        RunOnWorker([&] {
            // The 60 s period is replaced by 10 ms, so fired7 reaching 2 within 5 s shows the
            // timer was restarted.
            dlg.SetTimer(7, 60000);
            dlg.SetTimer(7, 10);  // arming again restarts it with the new period
        });
        ASSERT_TRUE(WaitFor([&] { return fired7 >= 2; }));
        RunOnWorker([&] { dlg.KillTimer(7); });
        // KillTimer from a worker returns once the timer has stopped: no expiry follows.
        int afterKill = fired7;
        dlg.SetTimer(8, 10);
        ASSERT_TRUE(WaitFor([&] { return fired8 >= 5; }));
        EXPECT_EQ(fired7, afterKill);
    });
    EXPECT_TRUE(allOnWindowThread);
}

// The presenter runs on the window thread while the worker is blocked in MessageBoxWithDetails. It
// posts a message and processes events until that message is handled.
TEST(CrossThread, WorkerBoxGoesThroughThePresenterAndTheWorkerWaitsForIt) {
    const auto windowThread = std::this_thread::get_id();
    TestDialog dlg(g_everyKind);
    std::atomic<bool> resumed{false};
    bool handledMeanwhile = false;
    dlg.OnMessage(win::WM_USER, [&](uintptr_t, intptr_t) { handledMeanwhile = true; });
    std::vector<MessageBoxRequest> requests;
    bool onWindowThread = false;
    bool workerWaited = false;
    PresenterGuard guard([&](const MessageBoxRequest& request) {
        requests.push_back(request);
        onWindowThread = std::this_thread::get_id() == windowThread;
        // The window thread goes on with its messages while the worker waits for the box.
        dlg.PostMessage(win::WM_USER, 0, 0);
        WaitFor([&] { return handledMeanwhile; });
        // This is read before the presenter returns, so true shows that the worker's call had not
        // returned yet.
        workerWaited = !resumed;
        return request.defaultAnswer;
    });
    RunModal(dlg, [&] {
        std::thread worker([&] {
            dlg.MessageBoxWithDetails("读取失败", "提示", Icon::Error, "校验和错误");
            resumed = true;
        });
        EXPECT_TRUE(WaitFor([&] { return resumed.load(); }));
        worker.join();
    });
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, "读取失败");
    EXPECT_EQ(requests[0].caption, "提示");
    EXPECT_EQ(requests[0].icon, Icon::Error);
    EXPECT_EQ(requests[0].details, "校验和错误");
    EXPECT_TRUE(onWindowThread);
    EXPECT_TRUE(handledMeanwhile);
    EXPECT_TRUE(workerWaited);
}

// A box from the application, shown without any dialog, and a dialog's box both reach the
// presenter. A box shown without details gets empty details.
TEST(MessageBoxes, EveryBoxGoesThroughThePresenter) {
    std::vector<MessageBoxRequest> requests;
    PresenterGuard guard([&](const MessageBoxRequest& request) {
        requests.push_back(request);
        return request.defaultAnswer;
    });
    win::AppMessageBox("Windows 通信端口初始化失败。", "quorvane", Icon::Exclamation);
    TestDialog dlg(g_plain);
    RunModal(dlg, [&] { dlg.MessageBox("串口打开失败", "串口提示", Icon::Error); });
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].text, "Windows 通信端口初始化失败。");
    EXPECT_EQ(requests[0].caption, "quorvane");
    EXPECT_EQ(requests[0].icon, Icon::Exclamation);
    EXPECT_EQ(requests[1].text, "串口打开失败");
    EXPECT_EQ(requests[1].icon, Icon::Error);
    EXPECT_EQ(requests[1].details, "");
}

// The worker's GetText stays pending because the window thread only sleeps in PollWithoutEvents.
// The cancel releases it with an empty result.
TEST(CrossThread, CancelReleasesAWaitingWorkerAndLaterCallsReturnAtOnce) {
    TestDialog dlg(g_everyKind);
    int posted = 0;
    int boxes = 0;
    dlg.OnMessage(win::WM_USER, [&](uintptr_t, intptr_t) { ++posted; });
    PresenterGuard guard([&](const MessageBoxRequest& request) {
        ++boxes;
        return request.defaultAnswer;
    });
    RunModal(dlg, [&] {
        dlg.SetText(ID_EDIT, "窗口");
        dlg.SetCurSel(ID_COMBO, 1);
        std::string got = "unset";
        std::thread worker([&] { got = dlg.GetText(ID_EDIT); });
        EXPECT_TRUE(PollWithoutEvents([&] { return CallPending(dlg); }));
        dlg.CancelCrossThreadCalls();
        worker.join();
        EXPECT_EQ(got, "");

        // After the cancel, calls from another thread return at once with empty or zero results:
        // "", -1, false and 0.0.0.0. The setter, the box and the post have no effect.
        std::thread([&] {
            EXPECT_EQ(dlg.GetText(ID_EDIT), "");
            EXPECT_EQ(dlg.GetCurSel(ID_COMBO), -1);
            EXPECT_FALSE(dlg.IsEnabled(ID_EDIT));
            EXPECT_EQ(dlg.GetAddress(ID_IP), (win::IpAddress{0, 0, 0, 0}));
            dlg.SetText(ID_EDIT, "线程");
            dlg.MessageBox("不应出现", "提示", Icon::Error);
            dlg.PostMessage(win::WM_USER, 0, 0);
        }).join();
        // Posted events are flushed first, so posted == 0 shows that the post was dropped and not
        // merely still queued.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(posted, 0);
        EXPECT_EQ(boxes, 0);
        // The window thread itself is not affected.
        EXPECT_EQ(dlg.GetText(ID_EDIT), "窗口");
        EXPECT_EQ(dlg.GetCurSel(ID_COMBO), 1);
    });
}

// A cancel ends the service of one run only: the next modal run of the same dialog carries out
// cross-thread calls, boxes and posted messages again.
TEST(CrossThread, SecondRunAfterACancelServesCallsAgain) {
    TestDialog dlg(g_everyKind);
    int posted = 0;
    int boxes = 0;
    dlg.OnMessage(win::WM_USER, [&](uintptr_t, intptr_t) { ++posted; });
    PresenterGuard guard([&](const MessageBoxRequest& request) {
        ++boxes;
        return request.defaultAnswer;
    });
    // This thread is left waiting in the first run and released by its cancel. It is joined only
    // after the second run.
    std::thread released;
    RunModal(dlg, [&] {
        released = std::thread([&] { dlg.GetText(ID_EDIT); });
        EXPECT_TRUE(PollWithoutEvents([&] { return CallPending(dlg); }));
        dlg.CancelCrossThreadCalls();
    });
    RunModal(dlg, [&] {
        std::atomic<bool> done{false};
        std::string got;
        std::thread worker([&] {
            dlg.SetText(ID_EDIT, "第二次");
            got = dlg.GetText(ID_EDIT);
            dlg.MessageBox("第二次运行", "提示", Icon::Information);
            dlg.PostMessage(win::WM_USER, 0, 0);
            done = true;
        });
        // The wait also covers the posted message, so posted == 1 shows that the second run
        // handles posts again.
        EXPECT_TRUE(WaitFor([&] { return done.load() && posted == 1; }));
        worker.join();
        EXPECT_EQ(got, "第二次");
        EXPECT_EQ(boxes, 1);
    });
    released.join();
}

// With no presenter installed in this test, the worker's MessageBox shows a QMessageBox. The
// canceller polls for it every 10 ms and cancels once it appears.
TEST(CrossThread, CancelClosesABoxShownForAWorker) {
    TestDialog dlg(g_everyKind);
    std::atomic<bool> returned{false};
    bool boxWasOpen = false;
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            canceller.stop();
            boxWasOpen = true;
            dlg.CancelCrossThreadCalls();
        }
    });
    RunModal(dlg, [&] {
        canceller.start(10);
        std::thread worker([&] {
            dlg.MessageBox("等待中", "提示", Icon::Warning);
            returned = true;
        });
        EXPECT_TRUE(WaitFor([&] { return returned.load(); }));
        worker.join();
        // The cancel both closed the box and let the worker's MessageBox return.
        EXPECT_FALSE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
    });
    EXPECT_TRUE(boxWasOpen);
}

// EndDialog is called while a worker's GetText is pending, and the worker must be released when
// the run ends.
TEST(CrossThread, WorkerWaitingWhenTheRunEndsIsReleased) {
    TestDialog dlg(g_everyKind);
    std::string got = "unset";
    std::thread worker;
    RunModal(dlg, [&] {
        worker = std::thread([&] { got = dlg.GetText(ID_EDIT); });
        EXPECT_TRUE(PollWithoutEvents([&] { return CallPending(dlg); }));
        dlg.EndDialog(win::IDOK);
    });
    worker.join();
    // Either result is accepted: "" if the call was released without running, or the edit's
    // initial text "初始" if it was served before the run ended.
    EXPECT_TRUE(got == "" || got == "初始") << got;
}

}  // namespace
}  // namespace wintest
