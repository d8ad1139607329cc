// A batch of calls from a worker is carried out on the window thread as one step, on every
// backend.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/window_driver.h"
#include "tests/window_layer/test_dialog.h"

namespace wintest {
namespace {

class Batch : public ::testing::Test {
protected:
    TestDialog dlg{g_everyKind};
    testing_support::WindowDriver driver{dlg};
};

TEST_F(Batch, TheWindowNeverSeesHalfABatch) {
    int torn = 0;
    std::atomic<int> samples{0};
    // Samples the two controls between the window's other work, as a click handler would.
    dlg.OnMessage(WM_TEST, [&](uintptr_t, intptr_t) {
        if ((dlg.GetText(ID_EDIT).size() % 2 == 1) != (dlg.GetCheck(ID_CHECK) == 1)) {
            ++torn;
        }
        ++samples;
    });
    std::thread::id ranOn;
    std::atomic<bool> batching{true};
    driver.Run([&] {
        std::thread sampler([&] {
            // One sample in the queue at a time, so the batches never wait behind a flood of them.
            while (batching.load()) {
                const int seen = samples.load();
                dlg.PostMessage(WM_TEST, 0, 0);
                while (batching.load() && samples.load() == seen) {
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
            }
        });
        EXPECT_TRUE(driver.RunOnWorker([&] {
            // Until the window has looked often enough, however fast the batches go.
            for (int i = 0; i < 100 || (samples.load() < 20 && i < 20000); ++i) {
                const std::string text(1 + i % 10, 'x');
                dlg.Batch([&] {
                    dlg.SetText(ID_EDIT, text);
                    std::this_thread::yield();
                    dlg.SetCheck(ID_CHECK, static_cast<int>(text.size() % 2));
                    ranOn = std::this_thread::get_id();
                });
            }
            batching = false;
        }));
        batching = false;
        sampler.join();
        EXPECT_EQ(ranOn, std::this_thread::get_id());
    });
    EXPECT_GE(samples.load(), 20);
    EXPECT_EQ(torn, 0);
}

TEST_F(Batch, AfterACancelAWorkersBatchReturnsWithoutRunning) {
    std::atomic<bool> ran{false};
    driver.Run([&] {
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
