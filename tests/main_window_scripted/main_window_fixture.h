#pragma once
// Drives the real main window offscreen against a scripted terminal on a pseudo-terminal pair.
// A test hands Run() a script; the script runs inside the window's modal loop on the window
// thread and keeps the window served whenever it waits (PumpUntil), as the worker's calls into
// the window need that thread. Message boxes are recorded and answered OK at once.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/frame.h"
#include "link/link_engine.h"
#include "link/reply.h"
#include "serial/serial_port.h"
#include "tests/support/scripted_terminal.h"
#include "tests/support/window_driver.h"
#include "ui/cascade_dlg.h"
#include "ui/config_dlg.h"
#include "ui/win/dialog.h"
#include "window/resource.h"

class QWidget;

namespace main_window_test {

using testing_support::RequestFrame;
using testing_support::ScriptedTerminal;
using namespace std::chrono_literals;

// The port list entry the scripted terminal stands behind.
inline constexpr int kTerminalCom = 3;
inline constexpr const char* kNotConnected = "设备未连接";

// The six device buttons.
inline constexpr int kDeviceButtons[] = {IDC_READ_NET,  IDC_WRITE_NET, IDC_READ_RUN,
                                         IDC_WRITE_RUN, IDC_CONNECT,   IDC_WORK_MODE};

class MainWindowTest : public ::testing::Test {
public:
    MainWindowTest();
    ~MainWindowTest() override;

    // Runs the main window modally with `script` inside its modal loop; closes the window after
    // the script unless the script closed it. Returns the modal result.
    int Run(const std::function<void()>& script) { return m_driver.Run(script); }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        return m_driver.PumpUntil(done, timeout);
    }
    void PumpFor(std::chrono::milliseconds span) { m_driver.PumpFor(span); }
    QWidget* Widget(int id) { return m_driver.Widget(id); }
    QWidget* WindowWidget() { return m_driver.Window(); }
    void Click(int id) { ASSERT_TRUE(m_driver.Click(id)) << "no button " << id; }
    const std::vector<win::MessageBoxRequest>& Boxes() const { return m_driver.Boxes(); }
    bool AwaitBoxCount(size_t count) { return m_driver.AwaitBoxCount(count); }
    void SelectPort(int comNumber);
    // Selects the terminal's COM entry and opens it.
    void OpenPort();
    // The next request frame; a test failure when none comes or it carries another command.
    RequestFrame AwaitRequest(uint8_t command);
    // Connects to a terminal that reports ready and configuration mode.
    void ConnectReady();

    // The device buttons as a bit per button, in kDeviceButtons order (1000 is bit 0).
    unsigned DeviceButtonState();
    std::string Text(int id) { return m_dlg.GetText(id); }

    static std::vector<uint8_t> Reply(const std::vector<uint8_t>& data) {
        return ScriptedTerminal::Frame(data);
    }

    CSerialPort m_port;
    CCascadeDlg m_cascade;
    ScriptedTerminal m_terminal;
    CConfigDlg m_dlg{m_port, m_cascade};
    // Records message boxes and answers them OK; SetWhileBoxOpen acts while one counts as open.
    testing_support::WindowDriver m_driver{m_dlg};
};

// Button state bits for the codes of WM_LINK_BUTTONS.
inline constexpr unsigned kAllButtons = 0x3F;
inline constexpr unsigned kConnectOnly = 1u << 4;
inline constexpr unsigned kNoButtons = 0;

}  // namespace main_window_test
