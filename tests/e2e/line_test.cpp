// The line vanishing under an open port (an adapter pulled out), and the way back: close the
// port, reopen it once a terminal is there again.

#include "tests/e2e/e2e_fixture.h"

namespace e2e_test {
namespace {

using LineTest = EndToEndTest;

TEST_F(LineTest, VanishedLineTimesOutThenCloseAndReopenAgainstAFreshTerminal) {
    ASSERT_NO_FATAL_FAILURE(StartSim({"--fault", "vanish:read-run:1"}));
    Run([&] {
        ASSERT_NO_FATAL_FAILURE(OpenCom1());
        ASSERT_NO_FATAL_FAILURE(ConnectReady());

        Click(IDC_READ_RUN);
        ASSERT_TRUE(PumpUntil([&] { return !m_sim->Running(); }));
        EXPECT_EQ(m_sim->ExitStatus(), 0);
        EXPECT_TRUE(AwaitText(IDC_LOG, "查询运行参数应答超时\r\n")) << Text(IDC_LOG);
        // Requests on the dead line only time out.
        Click(IDC_READ_NET);
        EXPECT_TRUE(AwaitText(IDC_LOG, "查询网络参数应答超时\r\n")) << Text(IDC_LOG);
        EXPECT_TRUE(Boxes().empty());

        Click(IDC_OPEN_PORT);
        EXPECT_EQ(Text(IDC_OPEN_PORT), "打开串口");
        EXPECT_TRUE(m_dlg.IsEnabled(IDC_PORT_LIST));
        EXPECT_EQ(Text(IDC_STATUS), kNotConnected);
        EXPECT_TRUE(PumpUntil([&] { return DeviceButtonState() == kNoButtons; }));

        // The device is gone for good: opening it again fails with a box, and nothing else changes.
        // A pulled adapter's name goes with it; a pseudo-terminal's number, though, may go at once
        // to a terminal that a test running beside this one starts, so COM1 names a path that
        // cannot come back.
        MapCom1(m_sim->DevicePath() + "-gone");
        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_OPEN_PORT, "串口打开失败", "串口提示"));
        EXPECT_EQ(Boxes().back().icon, win::Icon::Error);
        EXPECT_EQ(Text(IDC_OPEN_PORT), "打开串口");
        EXPECT_TRUE(m_dlg.IsEnabled(IDC_PORT_LIST));
        EXPECT_TRUE(PumpUntil([&] { return DeviceButtonState() == kNoButtons; }));

        ASSERT_NO_FATAL_FAILURE(StartSim({}));
        ASSERT_NO_FATAL_FAILURE(OpenCom1());
        ASSERT_NO_FATAL_FAILURE(ConnectReady());
        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_READ_RUN, "召唤运行参数成功", "上传运行参数"));
        EXPECT_EQ(Text(IDC_TERMINAL_ADDRESS), "12345678");
    });
}

// The console and a simulator serving the device itself hold it alike (flock and TIOCEXCL), so
// each keeps the other out, whoever came first.
TEST_F(LineTest, ConsoleAndSimulatorKeepEachOtherOffTheDevice) {
    ASSERT_NO_FATAL_FAILURE(StartSim({}));
    const std::string device = m_sim->DevicePath();
    Run([&] {
        {
            testing_support::SimProcess holder({"--device", device, "--no-pacing"});
            ASSERT_TRUE(holder.Started()) << holder.Error();
            m_dlg.SetCurSel(IDC_PORT_LIST, 0);
            ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_OPEN_PORT, "串口打开失败", "串口提示"));
            EXPECT_NE(Boxes().back().details.find("正被其他程序占用"), std::string::npos)
                << Boxes().back().details;
            EXPECT_EQ(Text(IDC_OPEN_PORT), "打开串口");
        }
        ASSERT_NO_FATAL_FAILURE(OpenCom1());
        testing_support::SimProcess second({"--device", device, "--no-pacing"});
        EXPECT_FALSE(second.Started());
        EXPECT_FALSE(second.Running());
        EXPECT_EQ(second.ExitStatus(), 1);
        EXPECT_NE(second.Log().find("cannot open " + device + ": held by another program"), std::string::npos)
            << second.Log();
        // The console's own line is untouched.
        ASSERT_NO_FATAL_FAILURE(ConnectReady());
    });
}

}  // namespace
}  // namespace e2e_test
