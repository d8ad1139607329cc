/*
 * These tests cover the network page: decoding a CMD_READ_NET reply into the terminal record and
 * the form, building the CMD_WRITE_NET data field from the form, and validating the form's texts.
 * NetTest writes reply payloads at the fixed offsets and slices built payloads back into fields.
 * The parametrized suites run tables of build and validation cases on the same fixture. Every test
 * uses the terminal, form and request count that ParamsTest provides.
 */
#include "params/net_params.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "tests/params/params_fixture.h"

namespace {

// Offsets in the CMD_READ_NET payload; the CMD_WRITE_NET data field carries them from DATA[2] on.
constexpr size_t HOST = 0, PORT = 64, SSID = 69, PASSWORD = 133, IP_MODE = 165, LOCAL_IP = 166, MASK = 170,
                 GATEWAY = 174;

// Used both as reply bytes and as the encoding that the form's text must produce.
const std::string kOfficeGbk = "\xB0\xEC\xB9\xAB\xCA\xD2WiFi";  // "办公室WiFi"

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// The offsets give the widths: host 64 bytes, port 5, SSID 64 and password 32. Then come the mode
// byte at 165 and three 4-byte addresses ending at 178.
class NetTest : public ParamsTest {
protected:
    // A reply payload; texts are GBK bytes, zero-padded.
    static std::array<uint8_t, NET_PAYLOAD_SIZE> Payload(const std::string& host, const std::string& port,
                                                         const std::string& ssid, const std::string& password,
                                                         uint8_t ipMode) {
        // Zero-initialised, so each text is zero-padded. memcpy does not check widths, so each
        // text must fit its field or it runs into the next one.
        std::array<uint8_t, NET_PAYLOAD_SIZE> p{};
        std::memcpy(p.data() + HOST, host.data(), host.size());
        std::memcpy(p.data() + PORT, port.data(), port.size());
        std::memcpy(p.data() + SSID, ssid.data(), ssid.size());
        std::memcpy(p.data() + PASSWORD, password.data(), password.size());
        p[IP_MODE] = ipMode;
        const uint8_t addresses[12] = {0xC0, 0xA8, 0x01, 0x0A, 0xFF, 0xFF,
                                       0xFF, 0x00, 0xC0, 0xA8, 0x01, 0x01};
        std::memcpy(p.data() + LOCAL_IP, addresses, sizeof addresses);
        return p;
    }

    // The payload part of the data field that the form gives now.
    std::vector<uint8_t> Build() {
        // The data field is the command byte, the tag, then the payload. Dropping the first two
        // bytes makes the offsets match those of a reply. EXPECT is used rather than ASSERT, so
        // the payload is still returned after a mismatch.
        std::array<uint8_t, NET_WRITE_DATA_SIZE> data{};
        EXPECT_EQ(BuildWriteNetData(form, data.data()), NET_WRITE_DATA_SIZE);
        EXPECT_EQ(data[0], CMD_WRITE_NET);
        EXPECT_EQ(data[1], DATA_TAG);
        return {data.begin() + 2, data.end()};
    }

    // The bytes [offset, offset + width) as a string. The cast to long is for iterator arithmetic.
    static std::string Bytes(const std::vector<uint8_t>& payload, size_t offset, size_t width) {
        return {payload.begin() + static_cast<long>(offset),
                payload.begin() + static_cast<long>(offset + width)};
    }
};

// The record keeps the raw mode 2 and the SSID's GBK bytes. The form shows UTF-8 text and
// selection 1.
TEST_F(NetTest, DecodeFillsTheRecordAndTheForm) {
    auto payload = Payload("iot.example.com", "8080", kOfficeGbk, "pa ss", 2);
    ASSERT_TRUE(DecodeNetParams(terminal, form, payload.data(), payload.size()));
    EXPECT_STREQ(terminal.NetParams.targetPort, "8080");
    EXPECT_EQ(terminal.NetParams.routerSsid, kOfficeGbk);
    EXPECT_EQ(terminal.NetParams.ipMode, 2);
    EXPECT_EQ(form.GetText(IDC_TARGET_HOST), "iot.example.com");
    EXPECT_EQ(form.GetText(IDC_TARGET_PORT), "8080");
    EXPECT_EQ(form.GetText(IDC_ROUTER_SSID), "办公室WiFi");
    EXPECT_EQ(form.GetText(IDC_ROUTER_PASSWORD), "pa ss");
    EXPECT_EQ(form.GetCurSel(IDC_IP_MODE), 1);  // "动态获取IP"
    EXPECT_EQ(form.GetAddress(IDC_LOCAL_IP), (win::IpAddress{192, 168, 1, 10}));
    EXPECT_EQ(form.GetAddress(IDC_SUBNET_MASK), (win::IpAddress{255, 255, 255, 0}));
    EXPECT_EQ(form.GetAddress(IDC_GATEWAY), (win::IpAddress{192, 168, 1, 1}));
}

// Only the mode changes on the way back: 0 stays 0, and 1, 2 and 0xFF all return as 1. The reply
// is rewritten to match before the comparison. All other bytes must be identical.
TEST_F(NetTest, UneditedFormSendsTheReplyBackWithTheModeAsIndex) {
    for (uint8_t mode : {0, 1, 2, 0xFF}) {
        auto payload = Payload("iot.example.com", "8080", kOfficeGbk, "pa ss", mode);
        ASSERT_TRUE(DecodeNetParams(terminal, form, payload.data(), payload.size()));
        payload[IP_MODE] = mode == 0 ? 0 : 1;
        EXPECT_EQ(Build(), std::vector<uint8_t>(payload.begin(), payload.end())) << int(mode);
    }
}

// A field that fills its width has no zero inside it. Decoding must stop at the width; a 64-byte
// host must not take in the port's "12345".
TEST_F(NetTest, FieldsThatFillTheirWidthShowWhole) {
    const std::string host = Repeat("h", 64);
    const std::string ssid = Repeat("\xCE\xC2", 32);  // 32 x "温"
    auto payload = Payload(host, "12345", ssid, Repeat("p", 32), 0);
    ASSERT_TRUE(DecodeNetParams(terminal, form, payload.data(), payload.size()));
    EXPECT_EQ(form.GetText(IDC_TARGET_HOST), host);
    EXPECT_EQ(form.GetText(IDC_TARGET_PORT), "12345");
    EXPECT_EQ(form.GetText(IDC_ROUTER_SSID), Repeat("温", 32));
    EXPECT_EQ(form.GetText(IDC_ROUTER_PASSWORD), Repeat("p", 32));
    EXPECT_EQ(form.GetCurSel(IDC_IP_MODE), 0);
}

// 0xFF is no lead byte, so it gives one U+FFFD. The lone 0x81 before the padding also gives one
// U+FFFD, and the padding is not shown.
TEST_F(NetTest, InvalidGbkInAReplyShowsAsReplacementCharacters) {
    auto payload = Payload("ab\xFF", "80", "\xCE\xC2\x81", "", 0);
    ASSERT_TRUE(DecodeNetParams(terminal, form, payload.data(), payload.size()));
    EXPECT_EQ(form.GetText(IDC_TARGET_HOST), "ab\xEF\xBF\xBD");
    EXPECT_EQ(form.GetText(IDC_ROUTER_SSID), "温\xEF\xBF\xBD");
}

// One byte short: the decoder refuses and leaves everything untouched, so the host stays empty,
// the mode 0 and the selection -1.
TEST_F(NetTest, ShortReplyIsNotDecoded) {
    auto payload = Payload("host", "80", "ssid", "pw", 1);
    EXPECT_FALSE(DecodeNetParams(terminal, form, payload.data(), NET_PAYLOAD_SIZE - 1));
    EXPECT_STREQ(terminal.NetParams.targetHost, "");
    EXPECT_EQ(terminal.NetParams.ipMode, 0);
    EXPECT_EQ(form.GetText(IDC_TARGET_HOST), "");
    EXPECT_EQ(form.GetCurSel(IDC_IP_MODE), -1);
}

struct BuildCase {
    int id;
    std::string text;
    size_t offset;
    size_t width;
    std::string field;  // GBK, without the zero padding
};

void PrintTo(const BuildCase& c, std::ostream* os) {
    *os << c.id << " \"" << c.text.substr(0, 24) << '"';
}

class NetBuildTest : public NetTest, public ::testing::WithParamInterface<BuildCase> {};

// The field is never longer than its width, so the padding count cannot wrap. The edit keeps the
// text as typed; trimming and cutting apply only to the bytes sent.
TEST_P(NetBuildTest, TrimsCutsAndPadsWithoutTouchingTheEdit) {
    const BuildCase& c = GetParam();
    form.SetText(c.id, c.text);
    std::string padded = c.field + std::string(c.width - c.field.size(), '\0');
    EXPECT_EQ(Bytes(Build(), c.offset, c.width), padded);
    EXPECT_EQ(form.GetText(c.id), c.text);
}

// 30 repeats cut to 64 bytes give six whole repeats plus "0123". With 63 'a', the two-byte "温"
// cannot fit.
INSTANTIATE_TEST_SUITE_P(
    Texts, NetBuildTest,
    ::testing::Values(BuildCase{IDC_TARGET_HOST, Repeat("a", 70), HOST, 64, Repeat("a", 64)},
                      BuildCase{IDC_TARGET_HOST, Repeat("0123456789", 30), HOST, 64,
                                Repeat("0123456789", 7).substr(0, 64)},
                      BuildCase{IDC_TARGET_HOST, Repeat("a", 63) + "温", HOST, 64, Repeat("a", 63)},
                      BuildCase{IDC_TARGET_PORT, "123456", PORT, 5, "12345"},
                      BuildCase{IDC_TARGET_PORT, " 8080\r\n", PORT, 5, "8080"},
                      BuildCase{IDC_ROUTER_SSID, "办公室WiFi", SSID, 64, kOfficeGbk},
                      BuildCase{IDC_ROUTER_SSID, Repeat("温", 33), SSID, 64, Repeat("\xCE\xC2", 32)},
                      BuildCase{IDC_ROUTER_SSID,
                                "abc\xF0\x9F\x98\x80"
                                "def",
                                SSID, 64, "abc"},
                      BuildCase{IDC_ROUTER_PASSWORD, " secret", PASSWORD, 32, "secret"},
                      BuildCase{IDC_ROUTER_PASSWORD, "", PASSWORD, 32, ""}));

// No selection (-1) is sent as 0xFF. The mask control is never set, so it goes out as zeros. The
// gateway literal takes an explicit length because of its zero bytes.
TEST_F(NetTest, ModeIsTheSelectedIndexAndAddressesGoFirstOctetFirst) {
    struct {
        int selection;
        uint8_t mode;
    } cases[] = {{-1, 0xFF}, {0, 0}, {1, 1}};
    form.SetAddress(IDC_LOCAL_IP, {192, 168, 1, 10});
    form.SetAddress(IDC_GATEWAY, {10, 0, 0, 254});
    for (const auto& c : cases) {
        form.SetCurSel(IDC_IP_MODE, c.selection);
        std::vector<uint8_t> payload = Build();
        EXPECT_EQ(payload[IP_MODE], c.mode);
        EXPECT_EQ(Bytes(payload, LOCAL_IP, 4), "\xC0\xA8\x01\x0A");
        EXPECT_EQ(Bytes(payload, MASK, 4), std::string(4, '\0'));  // blank control
        EXPECT_EQ(Bytes(payload, GATEWAY, 4), std::string("\x0A\x00\x00\xFE", 4));
    }
}

struct ValidateCase {
    int id;
    std::string text;
    const char* message;  // nullptr: accepted
};

void PrintTo(const ValidateCase& c, std::ostream* os) {
    *os << c.id << " \"" << c.text.substr(0, 24) << '"';
}

class NetValidateTest : public NetTest, public ::testing::WithParamInterface<ValidateCase> {};

// A valid host and port are set first, so only the field under test can fail. Either way nothing
// is sent.
TEST_P(NetValidateTest, RefusesTextsThatCannotTravelWhole) {
    const ValidateCase& c = GetParam();
    form.SetText(IDC_TARGET_HOST, "iot.example.com");
    form.SetText(IDC_TARGET_PORT, "8080");
    form.SetText(c.id, c.text);
    EXPECT_EQ(ValidateNetForm(form), c.message == nullptr);
    auto boxes = form.Boxes();
    if (c.message == nullptr) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, "参数错误");
        EXPECT_EQ(boxes[0].icon, win::Icon::Warning);
    }
    EXPECT_EQ(Requests(), 0u);
}

// Limits count GBK bytes after trimming. 33 "温" is 66 bytes and fails, 32 fits, and 17 is 34
// bytes, over the password's 32. "€uro" passes because € has a GBK form. The zero cases need a
// string built with an explicit length to keep the '\0'.
INSTANTIATE_TEST_SUITE_P(
    Texts, NetValidateTest,
    ::testing::Values(
        ValidateCase{IDC_TARGET_HOST, Repeat("a", 65), "目标IP(域名)超出长度(最多64字节)"},
        ValidateCase{IDC_TARGET_HOST, " " + Repeat("a", 64) + "\t", nullptr},
        ValidateCase{IDC_TARGET_PORT, "123456", "目标端口超出长度(最多5字节)"},
        ValidateCase{IDC_ROUTER_SSID, Repeat("温", 33), "目标路由器SSID超出长度(最多64字节)"},
        ValidateCase{IDC_ROUTER_SSID, Repeat("温", 32), nullptr},
        ValidateCase{IDC_ROUTER_SSID, "咖啡\xF0\x9F\x98\x80", "目标路由器SSID含有无法发送的字符"},
        ValidateCase{IDC_ROUTER_PASSWORD, Repeat("温", 17), "目标路由器登陆密码超出长度(最多32字节)"},
        ValidateCase{IDC_ROUTER_PASSWORD,
                     "\xED\x95\x9C"
                     "abc",
                     "目标路由器登陆密码含有无法发送的字符"},
        ValidateCase{IDC_ROUTER_PASSWORD, "€uro", nullptr},
        // The terminal would hold "ab" and the download still be acknowledged.
        ValidateCase{IDC_ROUTER_PASSWORD, std::string("ab\0cdef", 7),
                     "目标路由器登陆密码含有空字符(\\0)，终端会在此截断"},
        ValidateCase{IDC_TARGET_HOST, std::string("\0", 1) + "x",
                     "目标IP(域名)含有空字符(\\0)，终端会在此截断"}));

// The port is checked before the SSID, and only one box is shown, so the SSID's fault goes
// unreported.
TEST_F(NetTest, ValidationNamesTheFirstFieldAtFault) {
    form.SetText(IDC_TARGET_PORT, "1234567");
    form.SetText(IDC_ROUTER_SSID, "\xF0\x9F\x98\x80");
    EXPECT_FALSE(ValidateNetForm(form));
    auto boxes = form.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "目标端口超出长度(最多5字节)");
}

}  // namespace
