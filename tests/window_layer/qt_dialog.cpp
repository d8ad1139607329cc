#include "tests/window_layer/qt_dialog.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

namespace wintest {

win::DialogWindow& Window(win::Dialog& dlg) {
    return *dlg.impl()->window;
}

const win::Control& ControlOf(win::Dialog& dlg, int id) {
    return *Window(dlg).Find(id);
}

int RunModal(win::Dialog& dlg, std::function<void()> body) {
    // A timer of this frame, so that it cannot fire into a later test if the run fails.
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, [&dlg, &body] {
        body();
        if (dlg.IsOpen() && !dlg.impl()->ended) {
            dlg.EndDialog(kLeftOpen);
        }
    });
    start.start(0);
    return dlg.DoModal();
}

bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 5000);
}

void RunOnWorker(const std::function<void()>& fn) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fn();
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }));
    worker.join();
}

}  // namespace wintest
