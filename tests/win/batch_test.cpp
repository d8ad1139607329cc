// A batch of calls from a worker is carried out on the window thread as one step.
#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <thread>

#include "tests/win/test_dialog.h"

namespace wintest {
namespace {

TEST(Batch, TheWindowNeverSeesHalfABatch) {
    TestDialog dlg(g_everyKind);
    int torn = 0;
    int samples = 0;
    RunModal(dlg, [&] {
        // Samples the two controls between the window's other events, as a click handler would.
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            ++samples;
            const std::string text = dlg.GetText(ID_EDIT);
            if ((text.size() % 2 == 1) != (dlg.GetCheck(ID_CHECK) == 1)) {
                ++torn;
            }
        });
        sampler.start(0);
        std::thread::id ranOn;
        RunOnWorker([&] {
            std::string text;
            for (int i = 0; i < 100; ++i) {
                text += 'x';
                dlg.Batch([&] {
                    dlg.SetText(ID_EDIT, text);
                    std::this_thread::yield();
                    dlg.SetCheck(ID_CHECK, text.size() % 2);
                    ranOn = std::this_thread::get_id();
                });
            }
        });
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        EXPECT_EQ(dlg.GetText(ID_EDIT), std::string(100, 'x'));
        EXPECT_EQ(dlg.GetCheck(ID_CHECK), 0);
    });
    EXPECT_GT(samples, 0);
    EXPECT_EQ(torn, 0);
}

TEST(Batch, AfterACancelAWorkersBatchReturnsWithoutRunning) {
    TestDialog dlg(g_everyKind);
    std::atomic<bool> ran{false};
    RunModal(dlg, [&] {
        dlg.SetText(ID_EDIT, "kept");
        dlg.CancelCrossThreadCalls();
        std::thread worker([&] {
            dlg.Batch([&] {
                ran = true;
                dlg.SetText(ID_EDIT, "lost");
            });
        });
        worker.join();  // without serving the window: a batch that waited would hang here
        EXPECT_EQ(dlg.GetText(ID_EDIT), "kept");
    });
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace wintest
