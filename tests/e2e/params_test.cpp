// Parameters through the whole chain: read from the terminal into the form, edited, downloaded,
// and read back from the terminal after the form was wiped.

#include "link/link_engine.h"
#include "tests/e2e/e2e_fixture.h"

namespace e2e_test {
namespace {

struct EditField {
    int id;
    const char* fromTerminal;  // the simulator's factory value as the form shows it
    const char* typed;         // what the technician types
    const char* readBack;      // what the terminal returns after the download
};

constexpr EditField kRunEdits[] = {
    {IDC_TERMINAL_ADDRESS, "12345678", " abcdef01 ", "abcdef01"},
    {IDC_LOGIN_INTERVAL, "60", "120", "120"},
    {IDC_HEARTBEAT_INTERVAL, "30", "45", "45"},
    {IDC_UPLOAD_INTERVAL, "300", "600", "600"},
    {IDC_TEMP_UPPER, "40.0", "25.5", "25.5"},
    {IDC_TEMP_LOWER, "-10.0", "-5.5", "-5.5"},
    {IDC_TEMP_HYSTERESIS, "1.0", "0.5", "0.5"},
    {IDC_TEMP_DEVIATION, "0.0", "-0.3", "-0.3"},
    {IDC_HUM_UPPER, "90.0", "85.5", "85.5"},
    {IDC_HUM_LOWER, "10.0", "15", "15.0"},
    {IDC_HUM_HYSTERESIS, "2.0", "3", "3.0"},
    {IDC_HUM_DEVIATION, "0.0", "1.2", "1.2"},
    {IDC_RECORD_INTERVAL, "10", "5", "5"},
};

struct CheckField {
    int id;
    int fromTerminal;
    int typed;
};

constexpr CheckField kRunChecks[] = {
    {IDC_TEMP_UPPER_ALARM, 1, 0}, {IDC_TEMP_LOWER_ALARM, 1, 1}, {IDC_HUM_UPPER_ALARM, 1, 1},
    {IDC_HUM_LOWER_ALARM, 1, 0},  {IDC_UPLOAD_STORED, 1, 0},
};

using RunParamsTest = EndToEndTest;

TEST_F(RunParamsTest, ReadEditDownloadAndReadBack) {
    ASSERT_NO_FATAL_FAILURE(StartSim({}));
    Run([&] {
        ASSERT_NO_FATAL_FAILURE(OpenCom1());
        ASSERT_NO_FATAL_FAILURE(ConnectReady());
        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_READ_RUN, "召唤运行参数成功", "上传运行参数"));
        for (const EditField& f : kRunEdits) {
            EXPECT_EQ(Text(f.id), f.fromTerminal) << "edit " << f.id;
            m_dlg.SetText(f.id, f.typed);
        }
        for (const CheckField& f : kRunChecks) {
            EXPECT_EQ(m_dlg.GetCheck(f.id), f.fromTerminal) << "check box " << f.id;
            m_dlg.SetCheck(f.id, f.typed);
        }
        EXPECT_EQ(m_dlg.GetCurSel(IDC_RECORD_MODE), 2);
        m_dlg.SetCurSel(IDC_RECORD_MODE, 1);  // the second of the two "不存储" entries

        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_WRITE_RUN, "运行参数下载成功", "下载运行参数"));
        EXPECT_EQ(Boxes().back().icon, win::Icon::Information);
        // The address is trimmed in place when it is downloaded.
        EXPECT_EQ(Text(IDC_TERMINAL_ADDRESS), "abcdef01");

        for (const EditField& f : kRunEdits) {
            m_dlg.SetText(f.id, "");
        }
        for (const CheckField& f : kRunChecks) {
            m_dlg.SetCheck(f.id, 1 - f.typed);
        }
        m_dlg.SetCurSel(IDC_RECORD_MODE, -1);
        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_READ_RUN, "召唤运行参数成功", "上传运行参数"));
        for (const EditField& f : kRunEdits) {
            EXPECT_EQ(Text(f.id), f.readBack) << "edit " << f.id;
        }
        for (const CheckField& f : kRunChecks) {
            EXPECT_EQ(m_dlg.GetCheck(f.id), f.typed) << "check box " << f.id;
        }
        EXPECT_EQ(m_dlg.GetCurSel(IDC_RECORD_MODE), 1);
        EXPECT_EQ(Text(IDC_LOG), "");
    });
}

// The port and the password fill their fields (5 and 32 bytes in GBK), so they travel without a
// terminating zero.
constexpr EditField kNetEdits[] = {
    {IDC_TARGET_HOST, "iot.quorvane.example", "监测中心.example.cn", "监测中心.example.cn"},
    {IDC_TARGET_PORT, "8080", "65535", "65535"},
    {IDC_ROUTER_SSID, "实验室WiFi", "冷库二号温湿度网络", "冷库二号温湿度网络"},
    // A blank around the password is not part of it.
    {IDC_ROUTER_PASSWORD, "quorvane123", " 温湿度监测终端专用密码！Ab12cd34 ",
     "温湿度监测终端专用密码！Ab12cd34"},
};

struct AddressField {
    int id;
    win::IpAddress fromTerminal;
    win::IpAddress typed;
};

constexpr AddressField kNetAddresses[] = {
    {IDC_LOCAL_IP, {192, 168, 1, 50}, {10, 1, 2, 3}},
    {IDC_SUBNET_MASK, {255, 255, 255, 0}, {255, 255, 0, 0}},
    {IDC_GATEWAY, {192, 168, 1, 1}, {10, 1, 0, 1}},
};

using NetParamsTest = EndToEndTest;

// Paced like a 4800-baud line: the 192-byte reply comes in over some forty worker cycles.
TEST_F(NetParamsTest, ChineseSsidAndPasswordSurviveTheRoundTripOnAPacedLine) {
    ASSERT_NO_FATAL_FAILURE(StartSim({}, true));
    Run([&] {
        ASSERT_NO_FATAL_FAILURE(OpenCom1());
        ASSERT_NO_FATAL_FAILURE(ConnectReady());
        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_READ_NET, "召唤网络参数成功", "上传网络参数"));
        for (const EditField& f : kNetEdits) {
            EXPECT_EQ(Text(f.id), f.fromTerminal) << "edit " << f.id;
            m_dlg.SetText(f.id, f.typed);
        }
        for (const AddressField& f : kNetAddresses) {
            EXPECT_EQ(m_dlg.GetAddress(f.id), f.fromTerminal) << "address " << f.id;
            m_dlg.SetAddress(f.id, f.typed);
        }
        EXPECT_EQ(m_dlg.GetCurSel(IDC_IP_MODE), 1);
        m_dlg.SetCurSel(IDC_IP_MODE, 0);

        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_WRITE_NET, "网络参数下载成功", "下载网络参数"));

        for (const EditField& f : kNetEdits) {
            m_dlg.SetText(f.id, "");
        }
        for (const AddressField& f : kNetAddresses) {
            m_dlg.SetAddress(f.id, {0, 0, 0, 0});
        }
        m_dlg.SetCurSel(IDC_IP_MODE, -1);
        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_READ_NET, "召唤网络参数成功", "上传网络参数"));
        for (const EditField& f : kNetEdits) {
            EXPECT_EQ(Text(f.id), f.readBack) << "edit " << f.id;
        }
        for (const AddressField& f : kNetAddresses) {
            EXPECT_EQ(m_dlg.GetAddress(f.id), f.typed) << "address " << f.id;
        }
        EXPECT_EQ(m_dlg.GetCurSel(IDC_IP_MODE), 0);
    });
}

TEST_F(NetParamsTest, AnSsidTooLongForItsFieldIsRefusedAndNothingIsSent) {
    ASSERT_NO_FATAL_FAILURE(StartSim({}));
    Run([&] {
        ASSERT_NO_FATAL_FAILURE(OpenCom1());
        ASSERT_NO_FATAL_FAILURE(ConnectReady());
        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_READ_NET, "召唤网络参数成功", "上传网络参数"));
        // 33 characters of two bytes each in GBK: 66 bytes for a 64-byte field.
        std::string ssid;
        for (int i = 0; i < 33; ++i) {
            ssid += "温";
        }
        m_dlg.SetText(IDC_ROUTER_SSID, ssid);
        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_WRITE_NET, "目标路由器SSID超出长度(最多64字节)", "参数错误"));
        EXPECT_EQ(Boxes().back().icon, win::Icon::Warning);
        EXPECT_EQ(Text(IDC_ROUTER_SSID), ssid);

        ASSERT_NO_FATAL_FAILURE(ExpectBox(IDC_READ_NET, "召唤网络参数成功", "上传网络参数"));
        EXPECT_EQ(Text(IDC_ROUTER_SSID), "实验室WiFi");
        EXPECT_EQ(m_dlg.m_link.Requests(), 0u);
    });
}

}  // namespace
}  // namespace e2e_test
