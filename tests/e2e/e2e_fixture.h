#pragma once
// The console's real main window (offscreen) and link against quorvane-sim running as a child
// process, with COM1 mapped to the simulator's device. Each test starts the simulator it needs;
// the window's reply timeout is shortened so that a missing reply shows within a second.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/serial_port.h"
#include "tests/support/sim_process.h"
#include "tests/support/window_driver.h"
#include "ui/cascade_dlg.h"
#include "ui/config_dlg.h"
#include "window/resource.h"

namespace e2e_test {

using namespace std::chrono_literals;

inline constexpr unsigned kReplyTimeoutMs = 400;
inline constexpr const char* kNotConnected = "设备未连接";

// The device buttons as bits, 1000 "读取网络参数" first (the order of the button-state codes).
inline constexpr int kDeviceButtons[] = {IDC_READ_NET,  IDC_WRITE_NET, IDC_READ_RUN,
                                         IDC_WRITE_RUN, IDC_CONNECT,   IDC_WORK_MODE};
inline constexpr unsigned kAllButtons = 0x3F;
inline constexpr unsigned kConnectOnly = 1u << 4;
inline constexpr unsigned kNoButtons = 0;

class EndToEndTest : public ::testing::Test {
protected:
    EndToEndTest();
    ~EndToEndTest() override;
    void TearDown() override;

    // Starts a simulator with `options` (replying at once unless `paced`) and maps COM1 to it,
    // stopping the one that ran before. Check with ASSERT_NO_FATAL_FAILURE.
    void StartSim(std::vector<std::string> options, bool paced = false);
    // Maps COM1 to another device path.
    void MapCom1(const std::string& path);

    int Run(const std::function<void()>& script) { return m_driver.Run(script); }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        return m_driver.PumpUntil(done, timeout);
    }
    void Click(int id) { ASSERT_TRUE(m_driver.Click(id)) << "no button " << id; }

    // Selects COM1 and opens it.
    void OpenCom1();
    // Clicks "连接设备" and waits for the status text the terminal's answer gives.
    void Connect(const std::string& expectedStatus);
    // Connects to a terminal that reports ready and configuration mode: all buttons enabled.
    void ConnectReady();
    // Clicks `button` and waits for the box it ends in; checks its text and caption.
    void ExpectBox(int button, const std::string& text, const std::string& caption);

    std::string Text(int id) { return m_dlg.GetText(id); }
    bool AwaitText(int id, const std::string& text) {
        return PumpUntil([&] { return Text(id) == text; });
    }
    const std::vector<win::MessageBoxRequest>& Boxes() const { return m_driver.Boxes(); }
    unsigned DeviceButtonState();

    CSerialPort m_port;
    CCascadeDlg m_cascade;
    CConfigDlg m_dlg{m_port, m_cascade};
    testing_support::WindowDriver m_driver{m_dlg};
    std::unique_ptr<testing_support::SimProcess> m_sim;
};

using testing_support::kReadyConfig;
using testing_support::kReadyWork;

}  // namespace e2e_test
