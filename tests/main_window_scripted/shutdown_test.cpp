// Closing the main window under load, many times over: while replies stream in, while a reply is
// awaited, and while the worker waits in a result box. Every close must end the run (no hang, no
// crash, no report under ThreadSanitizer) and release the port, so that a new open succeeds.

#include <QApplication>
#include <QCloseEvent>
#include <atomic>
#include <thread>

#include "tests/main_window_scripted/main_window_fixture.h"
#include "ui/win/qt/dialog_impl.h"

namespace main_window_test {
namespace {

constexpr int kRounds = 100;

enum class Load { FramesFlowing, ReplyAwaited, WorkerBoxOpen };

class CloseUnderLoad : public MainWindowTest, public ::testing::WithParamInterface<Load> {
protected:
    void Close() {
        QCloseEvent close;
        QApplication::sendEvent(WindowWidget(), &close);
    }

    // A new port object can open the device the window had open.
    bool PortReleased() {
        CSerialPort probe;
        probe.SetParams(kTerminalCom, 8, 0, 0, 4800);
        if (!probe.Open()) {
            return false;
        }
        probe.Close();
        return true;
    }

    // Replies of two kinds, one every couple of milliseconds, until stopped: each one the worker
    // takes in calls into the window (the status text, a posted message, the timer).
    void StartFlow() {
        m_flowing = true;
        m_flow = std::thread([this] {
            const auto connect = Reply({CMD_CONNECT, DATA_TAG, 1, 1});
            const auto reply0F = Reply({CMD_0F, DATA_TAG});
            for (unsigned n = 0; m_flowing; ++n) {
                m_terminal.Reply(n % 2 == 0 ? connect : reply0F);
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    void StopFlow() {
        m_flowing = false;
        if (m_flow.joinable()) {
            m_flow.join();
        }
    }

    std::atomic<bool> m_flowing{false};
    std::thread m_flow;
};

TEST_P(CloseUnderLoad, EndsCleanlyAndReleasesThePort) {
    const Load load = GetParam();
    bool closeInBox = false;
    m_driver.SetWhileBoxOpen([&](const win::MessageBoxRequest&) {
        if (closeInBox) {
            closeInBox = false;
            Close();
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int result = Run([&] {
            OpenPort();
            switch (load) {
                case Load::FramesFlowing:
                    StartFlow();
                    EXPECT_TRUE(PumpUntil([&] { return Text(IDC_STATUS) != kNotConnected; }));
                    Close();
                    break;
                case Load::ReplyAwaited:
                    ConnectReady();
                    Click(IDC_READ_RUN);
                    AwaitRequest(CMD_READ_RUN);
                    Close();
                    break;
                case Load::WorkerBoxOpen: {
                    ConnectReady();
                    Click(IDC_READ_RUN);
                    AwaitRequest(CMD_READ_RUN);
                    closeInBox = true;
                    std::vector<uint8_t> data{CMD_READ_RUN, DATA_TAG};
                    data.resize(2 + RUN_PAYLOAD_SIZE, 0);
                    m_terminal.Reply(Reply(data));
                    EXPECT_TRUE(PumpUntil([&] { return m_dlg.impl()->ended; }, 10s));
                    break;
                }
            }
        });
        StopFlow();
        ASSERT_EQ(result, win::IDCANCEL);
        ASSERT_FALSE(m_dlg.m_link.Running());
        ASSERT_FALSE(m_port.m_bOpen);
        ASSERT_TRUE(PortReleased());
        while (m_terminal.TakeRequest()) {
        }
    }
}

std::string LoadName(const ::testing::TestParamInfo<Load>& info) {
    switch (info.param) {
        case Load::FramesFlowing:
            return "FramesFlowing";
        case Load::ReplyAwaited:
            return "ReplyAwaited";
        default:
            return "WorkerBoxOpen";
    }
}

INSTANTIATE_TEST_SUITE_P(MainWindow, CloseUnderLoad,
                         ::testing::Values(Load::FramesFlowing, Load::ReplyAwaited, Load::WorkerBoxOpen),
                         LoadName);

}  // namespace
}  // namespace main_window_test
