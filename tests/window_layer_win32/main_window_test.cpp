// The main window end to end on the Win32 backend: COM1 is mapped (by the runner of this program
// under Wine) to a pseudo-terminal served by quorvane-sim on the Linux side, whose path it passes
// in QUORVANE_COM1. Without it there is no terminal behind COM1 and the test is skipped. A second
// run has the simulator hand its replies over in bursts (QUORVANE_SIM_BURST names their shape).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "link/frame.h"
#include "serial/serial_port.h"
#include "tests/support/window_driver.h"
#include "ui/cascade_dlg.h"
#include "ui/config_dlg.h"
#include "window/resource.h"

namespace {

using namespace std::chrono_literals;

using testing_support::kReadyConfig;
constexpr int kDeviceButtons[] = {IDC_READ_NET,  IDC_WRITE_NET, IDC_READ_RUN,
                                  IDC_WRITE_RUN, IDC_CONNECT,   IDC_WORK_MODE};

struct EditField {
    int id;
    const char* fromTerminal;  // the simulator's factory value as the form shows it
    const char* typed;
};

// Chinese text both ways: through the wide-character controls and GBK on the wire.
constexpr EditField kEdits[] = {
    {IDC_TARGET_HOST, "iot.quorvane.example", "监测中心.example.cn"},
    {IDC_TARGET_PORT, "8080", "65535"},
    {IDC_ROUTER_SSID, "实验室WiFi", "冷库二号温湿度网络"},
    {IDC_ROUTER_PASSWORD, "quorvane123", "温湿度监测终端专用密码！Ab12cd34"},
    {IDC_TERMINAL_ADDRESS, "12345678", "abcdef01"},
    {IDC_LOGIN_INTERVAL, "60", "120"},
    {IDC_TEMP_UPPER, "40.0", "25.5"},
    {IDC_HUM_LOWER, "10.0", "15.0"},
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("QUORVANE_COM1") == nullptr) {
            GTEST_SKIP() << "QUORVANE_COM1 is not set: no simulated terminal behind COM1";
        }
    }

    // Paced like the real 4800-baud line and under Wine on a loaded machine: generous waits.
    bool PumpUntil(const std::function<bool()>& done) { return m_driver.PumpUntil(done, 20s); }
    std::string Text(int id) { return m_dlg.GetText(id); }

    void Click(int id) { ASSERT_TRUE(m_driver.Click(id)) << "no button " << id; }

    void ExpectBox(int button, const std::string& text, const std::string& caption) {
        size_t shown = m_driver.Boxes().size();
        Click(button);
        ASSERT_TRUE(m_driver.AwaitBoxCount(shown + 1, 20s)) << "no box after button " << button;
        EXPECT_EQ(m_driver.Boxes()[shown].text, text);
        EXPECT_EQ(m_driver.Boxes()[shown].caption, caption);
    }

    bool AllDeviceButtonsEnabled() {
        for (int id : kDeviceButtons) {
            if (!m_dlg.IsEnabled(id)) {
                return false;
            }
        }
        return true;
    }

    CSerialPort m_port;
    CCascadeDlg m_cascade;
    CConfigDlg m_dlg{m_port, m_cascade};
    testing_support::WindowDriver m_driver{m_dlg};
};

TEST_F(MainWindowTest, OpenConnectReadBothSetsDownloadAndReadBack) {
    m_driver.Run([&] {
        m_dlg.SetCurSel(IDC_PORT_LIST, 0);
        Click(IDC_OPEN_PORT);
        ASSERT_EQ(Text(IDC_OPEN_PORT), "关闭串口")
            << (m_driver.Boxes().empty() ? "" : m_driver.Boxes().back().details);

        Click(IDC_CONNECT);
        ASSERT_TRUE(PumpUntil([&] { return Text(IDC_STATUS) == kReadyConfig; })) << Text(IDC_STATUS);
        ASSERT_TRUE(PumpUntil([&] { return AllDeviceButtonsEnabled(); }));

        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_READ_NET, "召唤网络参数成功", "上传网络参数"));
        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_READ_RUN, "召唤运行参数成功", "上传运行参数"));
        for (const EditField& f : kEdits) {
            EXPECT_EQ(Text(f.id), f.fromTerminal) << "edit " << f.id;
            m_dlg.SetText(f.id, f.typed);
        }
        EXPECT_EQ(m_dlg.GetAddress(IDC_LOCAL_IP), (win::IpAddress{192, 168, 1, 50}));
        m_dlg.SetAddress(IDC_LOCAL_IP, {10, 1, 2, 3});
        EXPECT_EQ(m_dlg.GetCheck(IDC_TEMP_UPPER_ALARM), 1);
        m_dlg.SetCheck(IDC_TEMP_UPPER_ALARM, 0);

        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_WRITE_NET, "网络参数下载成功", "下载网络参数"));
        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_WRITE_RUN, "运行参数下载成功", "下载运行参数"));

        for (const EditField& f : kEdits) {
            m_dlg.SetText(f.id, "");
        }
        m_dlg.SetAddress(IDC_LOCAL_IP, {0, 0, 0, 0});
        m_dlg.SetCheck(IDC_TEMP_UPPER_ALARM, 1);
        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_READ_NET, "召唤网络参数成功", "上传网络参数"));
        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_READ_RUN, "召唤运行参数成功", "上传运行参数"));
        for (const EditField& f : kEdits) {
            EXPECT_EQ(Text(f.id), f.typed) << "edit " << f.id;
        }
        EXPECT_EQ(m_dlg.GetAddress(IDC_LOCAL_IP), (win::IpAddress{10, 1, 2, 3}));
        EXPECT_EQ(m_dlg.GetCheck(IDC_TEMP_UPPER_ALARM), 0);
        EXPECT_EQ(Text(IDC_LOG), "");
    });
    EXPECT_FALSE(m_dlg.IsOpen());
    EXPECT_FALSE(m_port.m_bOpen);
}

// The simulator's gap file (qv-pty-peer names it in QUORVANE_SIM_GAPS): the milliseconds from its
// last byte written to the first byte of each request with `code`. Wine shows Linux as drive Z:.
std::vector<double> GapsBefore(uint8_t code) {
    std::vector<double> gaps;
    const char* path = std::getenv("QUORVANE_SIM_GAPS");
    if (path == nullptr) {
        return gaps;
    }
    std::ifstream in(std::string("Z:") + path);
    std::string hex, micros;
    while (in >> hex >> micros) {
        if (std::stoul(hex, nullptr, 16) == code && micros != "-") {
            gaps.push_back(std::stod(micros) / 1000.0);
        }
    }
    return gaps;
}

// The console's turnaround, printed rather than asserted: Wine is not Windows, and a loaded machine
// would fail a timed assertion for no fault of the console. Read the running parameters while a
// connect is awaited: the read goes out once the window has shown the connect reply, so the gap
// the simulator notes before it covers the link, the hop to the window thread and back.
TEST_F(MainWindowTest, PrintsTheTurnaroundAfterAConnectReply) {
    constexpr int kRounds = 11;
    m_driver.Run([&] {
        m_dlg.SetCurSel(IDC_PORT_LIST, 0);
        Click(IDC_OPEN_PORT);
        Click(IDC_CONNECT);
        ASSERT_TRUE(PumpUntil([&] { return AllDeviceButtonsEnabled(); }));
        for (int round = 0; round < kRounds; ++round) {
            // A technician's clicks are some time apart.
            m_driver.PumpFor(30ms);
            Click(IDC_CONNECT);
            ASSERT_TRUE(PumpUntil([&] { return m_dlg.m_link.Awaited() != PEND_NONE; }));
            const size_t shown = m_driver.Boxes().size();
            Click(IDC_READ_RUN);
            ASSERT_TRUE(m_driver.AwaitBoxCount(shown + 1, 20s)) << "round " << round;
            EXPECT_EQ(m_driver.Boxes()[shown].text, "召唤运行参数成功");
        }
    });
    std::vector<double> gaps = GapsBefore(CMD_READ_RUN);
    ASSERT_GE(gaps.size(), static_cast<size_t>(kRounds)) << "QUORVANE_SIM_GAPS did not time every read";
    gaps.erase(gaps.begin(), gaps.end() - kRounds);
    std::sort(gaps.begin(), gaps.end());
    const char* burst = std::getenv("QUORVANE_SIM_BURST");
    std::printf(
        "console figures under Wine, %d rounds against the simulator paced at 4800 baud%s%s:\n"
        "  turnaround, connect reply's last byte to the read request's first, on the line: median %.2f ms, "
        "worst %.2f ms (goal: under 2 ms)\n",
        kRounds, burst != nullptr ? ", replies in bursts N:US " : "", burst != nullptr ? burst : "",
        gaps[gaps.size() / 2], gaps.back());
}

}  // namespace
