// Opening the port and connecting to terminals in each ready state and mode, and sending the
// terminal into working mode.

#include "tests/e2e/e2e_fixture.h"

namespace e2e_test {
namespace {

// One connect scenario. simOptions start quorvane-sim, status is the status text expected after
// connecting, and buttons is the device-button mask, with bit i standing for kDeviceButtons[i].
struct ConnectCase {
    const char* name;
    std::vector<std::string> simOptions;
    const char* status;
    unsigned buttons;
};

// Names the case in test output, instead of its bytes.
void PrintTo(const ConnectCase& c, std::ostream* os) {
    *os << c.name;
}

// The EndToEndTest fixture supplies the window and simulator, while WithParamInterface supplies
// GetParam().
class ConnectTest : public EndToEndTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectTest, StatusAndButtonsFollowTheTerminalsState) {
    const ConnectCase& c = GetParam();
    // StartSim asserts inside, so the fatal-failure check stops the test before Run if the
    // simulator did not start.
    ASSERT_NO_FATAL_FAILURE(StartSim(c.simOptions));
    Run([&] {
        EXPECT_EQ(Text(IDC_STATUS), kNotConnected);
        EXPECT_EQ(DeviceButtonState(), kNoButtons);
        ASSERT_NO_FATAL_FAILURE(OpenCom1());
        // Once COM1 is open the port list is locked, and only Connect (bit 4) is enabled.
        EXPECT_FALSE(m_dlg.IsEnabled(IDC_PORT_LIST));
        EXPECT_EQ(Text(IDC_STATUS), kNotConnected);
        EXPECT_EQ(DeviceButtonState(), kConnectOnly);

        Connect(c.status);
        // The buttons can change after the status text has been set, so the mask is pumped for. On
        // failure the actual mask is printed.
        EXPECT_TRUE(PumpUntil([&] { return DeviceButtonState() == c.buttons; })) << DeviceButtonState();
        // An empty log means no reply timeout was logged during the connect.
        EXPECT_EQ(Text(IDC_LOG), "");
        EXPECT_TRUE(Boxes().empty());
    });
}

// Only ReadyConfig reaches kAllButtons (0x3F). Every other ready state or mode leaves only Connect
// enabled.
INSTANTIATE_TEST_SUITE_P(
    Settings, ConnectTest,
    ::testing::Values(ConnectCase{"ReadyConfig", {}, kReadyConfig, kAllButtons},
                      ConnectCase{"ReadyWork", {"--mode", "work"}, kReadyWork, kConnectOnly},
                      // Neither working nor configuration mode: the buttons stay as they were.
                      ConnectCase{"ReadyAbnormal",
                                  {"--mode", "abnormal"},
                                  "设备已连接\r\n设备就绪 \r\n设备处于异常模式",
                                  kConnectOnly},
                      ConnectCase{"NotReadyConfig",
                                  {"--not-ready"},
                                  "设备已连接\r\n设备未就绪 \r\n设备处于配置模式",
                                  kConnectOnly},
                      ConnectCase{"NotReadyWork",
                                  {"--not-ready", "--mode", "work"},
                                  "设备已连接\r\n设备未就绪 \r\n设备处于工作模式",
                                  kConnectOnly},
                      ConnectCase{"NotReadyOtherMode",
                                  {"--not-ready", "--mode", "7"},
                                  "设备已连接\r\n设备未就绪 \r\n设备处于异常模式",
                                  kConnectOnly}),
    [](const ::testing::TestParamInfo<ConnectCase>& info) { return std::string(info.param.name); });

using WorkModeTest = EndToEndTest;

TEST_F(WorkModeTest, ResetBoxThenReconnectReportsWorkingMode) {
    ASSERT_NO_FATAL_FAILURE(StartSim({"--restart-ms", "300"}));
    Run([&] {
        ASSERT_NO_FATAL_FAILURE(OpenCom1());
        ASSERT_NO_FATAL_FAILURE(ConnectReady());

        // Pressing the working-mode button ends in an information box. The status then falls back
        // to not connected with only Connect enabled.
        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_WORK_MODE, "设备正在复位请稍后。。。", "设备复位"));
        EXPECT_EQ(Boxes().back().icon, win::Icon::Information);
        EXPECT_EQ(Text(IDC_STATUS), kNotConnected);
        EXPECT_EQ(DeviceButtonState(), kConnectOnly);

        // The terminal hears nothing while it restarts, so a connect may time out first; the
        // technician then simply connects again.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // Each round clears the log first, so the timeout test in the pump sees only this
        // attempt's message. The loop stops at kReadyWork or after five seconds.
        while (Text(IDC_STATUS) != kReadyWork && std::chrono::steady_clock::now() < deadline) {
            Click(IDC_CLEAR_LOG);
            Click(IDC_CONNECT);
            PumpUntil(
                [&] { return Text(IDC_STATUS) != kNotConnected || Text(IDC_LOG) == "连接设备应答超时\r\n"; });
        }
        EXPECT_EQ(Text(IDC_STATUS), kReadyWork);
        EXPECT_TRUE(PumpUntil([&] { return DeviceButtonState() == kConnectOnly; }));
        // Retries that time out add only log text, so the reset box stays the only box.
        EXPECT_EQ(Boxes().size(), 1u);
    });
}

}  // namespace
}  // namespace e2e_test
