/*
 * Implements the end-to-end fixture. The constructor shortens the main window's reply timeout, and
 * the destructor resets it to 0 and removes the COM1 mapping. StartSim launches quorvane-sim and
 * points COM1 at its device through an environment variable, so StartSim must come before OpenCom1
 * and Connect. The helpers drive the window through the WindowDriver and read its message boxes.
 */
#include "tests/e2e/e2e_fixture.h"

#include <cstdlib>
#include <iostream>
#include <iterator>

namespace e2e_test {

namespace {

// This environment variable maps COM1 to a device path. MapCom1 sets it, and the destructor
// removes it.
constexpr const char* kCom1 = "QUORVANE_COM1";

}  // namespace

EndToEndTest::EndToEndTest() {
    CConfigDlg::SetReplyTimeoutForTesting(kReplyTimeoutMs);
}

EndToEndTest::~EndToEndTest() {
    CConfigDlg::SetReplyTimeoutForTesting(0);
    unsetenv(kCom1);
}

void EndToEndTest::TearDown() {
    // The simulator's log is printed only for a failing test, and only before reset() stops the
    // process.
    if (m_sim && HasFailure()) {
        std::cout << "quorvane-sim said:\n" << m_sim->Log();
    }
    m_sim.reset();
}

void EndToEndTest::StartSim(std::vector<std::string> options, bool paced) {
    // Resetting first stops the previous simulator before a new one starts.
    m_sim.reset();
    options.push_back("--verbose");
    if (!paced) {
        options.push_back("--no-pacing");
    }
    m_sim = std::make_unique<testing_support::SimProcess>(options);
    ASSERT_TRUE(m_sim->Started()) << m_sim->Error();
    MapCom1(m_sim->DevicePath());
}

void EndToEndTest::MapCom1(const std::string& path) {
    setenv(kCom1, path.c_str(), 1);
}

void EndToEndTest::OpenCom1() {
    m_dlg.SetCurSel(IDC_PORT_LIST, 0);
    size_t boxes = Boxes().size();
    Click(IDC_OPEN_PORT);
    // If opening failed with a box, its details explain why.
    ASSERT_EQ(Text(IDC_OPEN_PORT), "关闭串口") << (Boxes().size() > boxes ? Boxes().back().details : "");
}

void EndToEndTest::Connect(const std::string& expectedStatus) {
    Click(IDC_CONNECT);
    EXPECT_TRUE(AwaitText(IDC_STATUS, expectedStatus)) << Text(IDC_STATUS);
}

void EndToEndTest::ConnectReady() {
    Connect(kReadyConfig);
    ASSERT_TRUE(PumpUntil([this] { return DeviceButtonState() == kAllButtons; }));
}

void EndToEndTest::ExpectBox(int button, const std::string& text, const std::string& caption) {
    size_t shown = Boxes().size();
    Click(button);
    ASSERT_TRUE(m_driver.AwaitBoxCount(shown + 1)) << "no box after button " << button;
    EXPECT_EQ(Boxes()[shown].text, text);
    EXPECT_EQ(Boxes()[shown].caption, caption);
}

unsigned EndToEndTest::DeviceButtonState() {
    unsigned state = 0;
    // Worked example: if only IDC_CONNECT (index 4) is enabled, the result is 1 << 4 = 0x10, which
    // is kConnectOnly.
    for (unsigned i = 0; i < std::size(kDeviceButtons); ++i) {
        if (m_dlg.IsEnabled(kDeviceButtons[i])) {
            state |= 1u << i;
        }
    }
    return state;
}

}  // namespace e2e_test
