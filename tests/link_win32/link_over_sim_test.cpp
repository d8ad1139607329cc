// The link worker, reply handling and the Win32 serial backend together on COM1, which the runner
// maps to quorvane-sim's pseudo-terminal (qv-pty-peer --sim): the console's exchanges without the
// window toolkit, on Windows code, against the simulated terminal paced like a 4800-baud line.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "link/frame.h"
#include "link/link_engine.h"
#include "params/session.h"
#include "serial/serial_port.h"
#include "window/headless_window.h"
#include "window/resource.h"

namespace {

template <typename Condition>
bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class LinkOverSim : public ::testing::Test {
protected:
    void SetUp() override {
        LinkReset();
        g_pConfigDlg = &m_window;
        WireLinkPeers(m_runParamsRead);
        m_port.SetParams(1, 8, 0, 0, 4800);
        ASSERT_TRUE(m_port.Open()) << "COM1 did not open; the runner maps it to the simulator's pty";
        LinkWorkerStart(&m_port);
    }

    void TearDown() override {
        LinkWorkerStop();
        m_port.Close();
        g_pConfigDlg = nullptr;
        g_linkPeers = LinkPeers{};
    }

    bool BoxShown(const std::string& text) {
        return WaitFor([&] {
            for (const win::RecordedBox& box : m_window.Boxes()) {
                if (box.text == text) {
                    return true;
                }
            }
            return false;
        });
    }

    win::HeadlessWindow m_window;
    CSerialPort m_port;
    std::atomic<bool> m_runParamsRead{false};
};

TEST_F(LinkOverSim, ConnectsAndReadsBothParameterSets) {
    LinkRequest(REQ_CONNECT);
    EXPECT_TRUE(WaitFor([&] {
        return m_window.GetText(IDC_STATUS).find("设备处于配置模式") != std::string::npos;
    })) << "status: "
        << m_window.GetText(IDC_STATUS);

    LinkRequest(REQ_READ_RUN);
    EXPECT_TRUE(BoxShown("召唤运行参数成功"));
    EXPECT_TRUE(m_runParamsRead.load());

    LinkRequest(REQ_READ_NET);
    EXPECT_TRUE(BoxShown("召唤网络参数成功"));
    EXPECT_TRUE(WaitFor([] { return g_linkState.pendingCode.load() == PEND_NONE; }));
}

}  // namespace
