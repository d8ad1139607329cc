// One round trip through the real window: what the terminal reports fills the form, and a
// download of the untouched form sends the same bytes back.

#include <cstring>

#include "tests/main_window_scripted/main_window_fixture.h"

namespace main_window_test {
namespace {

// The run-parameter payload the terminal reports. It serves both as the read reply and as the
// expected head of the later download, so an edit here moves both sides of that comparison
// together.
std::vector<uint8_t> RunPayload() {
    return {
        0x3C, 0x00,              // login 60 s
        0x1E, 0x00,              // heartbeat 30 s
        0x2C, 0x01,              // upload 300 s
        0x78, 0x56, 0x34, 0x12,  // address 12345678
        0x90, 0x01,              // temperature upper 40.0
        0x9C, 0xFF,              // lower -10.0
        0x0A, 0x00,              // hysteresis 1.0
        0xFB, 0xFF,              // deviation -0.5
        0x84, 0x03,              // humidity upper 90.0
        0x64, 0x00,              // lower 10.0
        0x14, 0x00,              // hysteresis 2.0
        0x00, 0x00,              // deviation 0.0
        0x01, 0x00, 0x01, 0x01,  // alarm enables
        0x0A, 0x00,              // record interval 10 min
        0x03,                    // record mode "自动存储"
        0x01,                    // upload stored data
    };
}

// Appends text, then zero bytes up to width. For example, "8080" is 4 bytes and gets one zero to
// fill the 5-byte port field. The text must not be longer than width, because width - text.size()
// is unsigned.
void AppendField(std::vector<uint8_t>& out, const std::vector<uint8_t>& text, size_t width) {
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), width - text.size(), 0);
}

// Copies the characters without the terminating NUL; the zero fill in AppendField supplies any
// zeros.
std::vector<uint8_t> Ascii(const char* text) {
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

// Builds the network payload: host (64), port (5), SSID (64), password (32), one IP-mode byte,
// then three 4-byte addresses. That totals 64+5+64+32+1+12 = 178 bytes. The first address is the
// one the test reads back from IDC_LOCAL_IP.
std::vector<uint8_t> NetPayload() {
    std::vector<uint8_t> p;
    AppendField(p, Ascii("iot.quorvane.example"), 64);
    AppendField(p, Ascii("8080"), 5);
    // "实验室WiFi" in GBK.
    AppendField(p, {0xCA, 0xB5, 0xD1, 0xE9, 0xCA, 0xD2, 'W', 'i', 'F', 'i'}, 64);
    AppendField(p, Ascii("quorvane123"), 32);
    // The test expects this byte to become selection 1 of IDC_IP_MODE.
    p.push_back(1);  // dynamic
    for (uint8_t b : {192, 168, 1, 50, 255, 255, 255, 0, 192, 168, 1, 1}) {
        p.push_back(b);
    }
    return p;
}

// Puts the command byte and DATA_TAG in front of the payload. Those are the two head bytes that
// the "- 2" size arithmetic later in this test leaves out.
std::vector<uint8_t> WithHead(uint8_t command, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> data{command, DATA_TAG};
    data.insert(data.end(), payload.begin(), payload.end());
    return data;
}

using RoundTripTest = MainWindowTest;

// The read steps fill the form from replies. The write steps then send the untouched form and
// compare each download with the payload that was read.
TEST_F(RoundTripTest, ReadIntoTheFormAndDownloadUnchanged) {
    Run([&] {
        OpenPort();
        ConnectReady();

        Click(IDC_READ_RUN);
        AwaitRequest(CMD_READ_RUN);
        m_terminal.Reply(Reply(WithHead(CMD_READ_RUN, RunPayload())));
        // The result box appears only once the reply has been handled, so the field checks below
        // run after the form is filled.
        ASSERT_TRUE(AwaitBoxCount(1));
        EXPECT_EQ(Boxes()[0].text, "召唤运行参数成功");
        EXPECT_EQ(Text(IDC_TERMINAL_ADDRESS), "12345678");
        EXPECT_EQ(Text(IDC_UPLOAD_INTERVAL), "300");
        EXPECT_EQ(Text(IDC_TEMP_LOWER), "-10.0");
        EXPECT_EQ(Text(IDC_TEMP_DEVIATION), "-0.5");
        // Record-mode byte 0x03 is expected to land as combo index 3, with no offset.
        EXPECT_EQ(m_dlg.GetCurSel(IDC_RECORD_MODE), 3);
        // The alarm-enable bytes include one zero; this expects it to leave the lower-temperature
        // alarm unchecked.
        EXPECT_EQ(m_dlg.GetCheck(IDC_TEMP_LOWER_ALARM), 0);

        Click(IDC_READ_NET);
        AwaitRequest(CMD_READ_NET);
        m_terminal.Reply(Reply(WithHead(CMD_READ_NET, NetPayload())));
        // Box counts add up over the run, so the second read waits for a total of 2.
        ASSERT_TRUE(AwaitBoxCount(2));
        EXPECT_EQ(Boxes()[1].text, "召唤网络参数成功");
        EXPECT_EQ(Text(IDC_ROUTER_SSID), "实验室WiFi");
        EXPECT_EQ(Text(IDC_TARGET_PORT), "8080");
        EXPECT_EQ(m_dlg.GetCurSel(IDC_IP_MODE), 1);
        EXPECT_EQ(m_dlg.GetAddress(IDC_LOCAL_IP), (win::IpAddress{192, 168, 1, 50}));

        // From here on the terminal accepts every download at once.
        m_terminal.AutoReply({{CMD_WRITE_RUN, Reply({CMD_WRITE_RUN, DATA_TAG, 1})},
                              {CMD_WRITE_NET, Reply({CMD_WRITE_NET, DATA_TAG, 1})}});
        Click(IDC_WRITE_RUN);
        RequestFrame writeRun = AwaitRequest(CMD_WRITE_RUN);
        // Checked first so that indexing data[1] below stays within the frame.
        ASSERT_EQ(writeRun.data.size(), RUN_WRITE_DATA_SIZE);
        EXPECT_EQ(writeRun.data[1], DATA_TAG);
        // The reply's payload, then 20 zero bytes.
        std::vector<uint8_t> expectedRun = RunPayload();
        // The 34 payload bytes are padded with zeros to the download length minus the two head
        // bytes.
        expectedRun.resize(RUN_WRITE_DATA_SIZE - 2, 0);
        EXPECT_EQ(writeRun.Payload(), expectedRun);
        ASSERT_TRUE(AwaitBoxCount(3));
        EXPECT_EQ(Boxes()[2].text, "运行参数下载成功");

        Click(IDC_WRITE_NET);
        RequestFrame writeNet = AwaitRequest(CMD_WRITE_NET);
        ASSERT_EQ(writeNet.data.size(), NET_WRITE_DATA_SIZE);
        EXPECT_EQ(writeNet.data[1], DATA_TAG);
        // The network download has no padding. The form's 178 bytes must come back unchanged, GBK
        // SSID included.
        EXPECT_EQ(writeNet.Payload(), NetPayload());
        EXPECT_EQ(writeNet.control, CTRL_REQUEST);
        ASSERT_TRUE(AwaitBoxCount(4));
        EXPECT_EQ(Boxes()[3].text, "网络参数下载成功");
        // Expects the scripted terminal to have discarded no bytes during the whole run.
        EXPECT_EQ(m_terminal.DiscardedBytes(), 0u);
    });
}

}  // namespace
}  // namespace main_window_test
