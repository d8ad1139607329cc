// Profiles against the form and the records read from the terminal.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "params/form_text.h"
#include "params/profile.h"
#include "tests/params/params_fixture.h"

namespace {

using profile::Profile;
using profile::Value;

using RunBytes = std::array<uint8_t, RUN_PAYLOAD_SIZE>;
using NetBytes = std::array<uint8_t, NET_PAYLOAD_SIZE>;

// Byte offsets where Odd plants its values. kSsid and kIpMode index the network payload. kAlarms
// (the temperature-upper alarm), kRecordMode and kUploadStored index the running payload.
constexpr size_t kSsid = 69, kIpMode = 165, kAlarms = 26, kRecordMode = 32, kUploadStored = 33;

// What a terminal might hold, odd values included: an alarm byte of 2, a record mode of 9, an
// ip_mode of 7, an SSID whose bytes are not GBK and bytes after a text's zero.
struct Odd {
    RunBytes run{};
    NetBytes net{};
    // Each run byte starts as i*7+3, cut to a byte, so neighbouring fields differ; byte 10 holds
    // 73 and byte 11 holds 80. A few fixed bytes then replace these values.
    Odd() {
        for (size_t i = 0; i < run.size(); ++i) {
            run[i] = static_cast<uint8_t>(i * 7 + 3);
        }
        run[kAlarms] = 2;
        run[kRecordMode] = 9;
        run[kUploadStored] = 1;
        // The host is "host", a zero, then bytes a text stops before; the records must still keep
        // those bytes.
        std::memcpy(net.data(), "host\0junk", 9);
        std::memcpy(net.data() + kSsid, "\xAA\xA1\x80\xFF", 4);
        net[kIpMode] = 7;
        // Every network byte from 166 on holds its own offset, wrapping past 255.
        for (size_t i = 166; i < NET_PAYLOAD_SIZE; ++i) {
            net[i] = static_cast<uint8_t>(i);
        }
    }
};

// Writes a record into a fresh payload, so tests can compare whole byte arrays.
RunBytes Bytes(const RunParamsRecord& r) {
    RunBytes b{};
    RunRecordToPayload(r, b.data());
    return b;
}

NetBytes Bytes(const NetParamsRecord& r) {
    NetBytes b{};
    NetRecordToPayload(r, b.data());
    return b;
}

TEST(ProfileRecords, PayloadsGoThroughTheRecordsByteForByte) {
    Odd odd;
    // A payload read into a record and written out again gives back every byte, including the odd
    // values and the bytes after the host's zero.
    EXPECT_EQ(Bytes(RunRecordFromPayload(odd.run.data())), odd.run);
    EXPECT_EQ(Bytes(NetRecordFromPayload(odd.net.data())), odd.net);
}

TEST(ProfileRecords, APartialOverlayChangesOnlyItsKeys) {
    Odd odd;
    RunParamsRecord run = RunRecordFromPayload(odd.run.data());
    NetParamsRecord net = NetRecordFromPayload(odd.net.data());
    Profile p;
    p.values["running.temperature.upper"] = int64_t{-5};  // offset 10, little-endian
    p.values["running.alarms.humidity_lower"] = true;     // offset 29
    p.values["network.target_port"] = std::string("80");  // offset 64, width 5
    // Overlay writes only the keys the profile names into an existing record; every other byte
    // keeps its odd value.
    profile::Overlay(p, run);
    profile::Overlay(p, net);

    RunBytes wantRun = odd.run;
    // -5 as a little-endian 16-bit value is 0xFFFB, stored low byte first.
    wantRun[10] = 0xFB;
    wantRun[11] = 0xFF;
    wantRun[29] = 1;
    EXPECT_EQ(Bytes(run), wantRun);
    NetBytes wantNet = odd.net;
    // The port field is five bytes wide: "80" followed by three zeros.
    std::memcpy(wantNet.data() + 64, "80\0\0\0", 5);
    EXPECT_EQ(Bytes(net), wantNet);

    // A profile that names nothing of a set leaves its bytes alone, so that set is not written.
    RunParamsRecord untouched = RunRecordFromPayload(odd.run.data());
    profile::Overlay(Profile{}, untouched);
    EXPECT_TRUE(profile::SameBytes(untouched, RunRecordFromPayload(odd.run.data())));
}

TEST(ProfileRecords, ValuesAProfileCannotHoldBecomeNotesAndSurviveTheFile) {
    Odd odd;
    RunParamsRecord run = RunRecordFromPayload(odd.run.data());
    NetParamsRecord net = NetRecordFromPayload(odd.net.data());
    // -5 tenths is -0.5, a hysteresis the profile refuses to hold.
    run.tempHysteresis = -5;
    Profile read = profile::ProfileFromRecords(&run, &net, {true, true});
    EXPECT_EQ(read.notes.at("running.record_mode"), "the terminal holds 9, which is not a list entry");
    EXPECT_EQ(read.notes.at("running.alarms.temperature_upper"),
              "the terminal holds 2, which is neither 0 (off) nor 1 (on)");
    EXPECT_EQ(read.notes.at("network.ip_mode"),
              "the terminal holds 7, which is neither 0 (static) nor 1 (dhcp)");
    EXPECT_EQ(read.notes.at("network.ssid"), "the terminal holds bytes that are not GBK");
    EXPECT_EQ(read.notes.at("running.temperature.hysteresis"), "the terminal holds -0.5, below 0");
    // A text ends at its first zero, so the junk after it is not in the profile.
    EXPECT_EQ(read.values.at("network.target_host"), Value(std::string("host")));

    // The file loads, and applying it to the same terminal changes nothing at all.
    profile::LoadResult loaded = profile::ParseProfile(profile::FormatProfile(read), "read.toml");
    ASSERT_TRUE(loaded.profile) << loaded.errors[0].Text();
    RunParamsRecord run2 = run;
    NetParamsRecord net2 = net;
    profile::Overlay(*loaded.profile, run2);
    profile::Overlay(*loaded.profile, net2);
    // Keys held as notes carry no value, so the overlay leaves the terminal's odd bytes alone.
    // Every other value equals what was read, so no byte differs.
    EXPECT_EQ(Bytes(run2), Bytes(run));
    EXPECT_EQ(Bytes(net2), Bytes(net));
}

// Texts travel exactly: whatever blanks, tabs or control characters a terminal's texts hold, the
// profile read from it and written back through its file changes no byte. The width counts every
// byte of the text as written, so a blank more than the field holds is refused, not cut.
TEST(ProfileRecords, TextsRoundTripExactlyAndTheWidthCountsEveryByte) {
    struct TextCase {
        const char* name;
        size_t offset;
        size_t width;
        std::string text;  // GBK bytes, as the terminal holds them
    };
    // Each case names a network field by offset and width: host at 0 with 64 bytes, SSID at 69
    // with 64, port at 64 with 5, and password at 133 with 32.
    const TextCase cases[] = {
        {"leading and trailing blanks", 133, 32, "  pass word  "},
        {"tabs", 69, 64, "\tssid\t"},
        {"a text filling its width", 133, 32, std::string(31, 'p') + " "},
        {"a host of blanks only", 0, 64, std::string(64, ' ')},
        {"control characters", 69, 64, std::string("\x01lab\x1b[0m\r\n\x7f", 11)},
        {"a blank port", 64, 5, " 80 "},
        {"blanks around GBK", 69, 64, " \xCA\xB5\xD1\xE9\xCA\xD2 "},
    };
    for (const TextCase& c : cases) {
        Odd odd;
        // The field is cleared before the text is copied, so a shorter text is followed by zeros,
        // while 64 blanks fill the host with no zero.
        std::memset(odd.net.data() + c.offset, 0, c.width);
        std::memcpy(odd.net.data() + c.offset, c.text.data(), c.text.size());
        const NetParamsRecord terminal = NetRecordFromPayload(odd.net.data());
        // Only the network record is given, and the first option is set, so the password field
        // reaches the profile too.
        Profile read = profile::ProfileFromRecords(nullptr, &terminal, {true, false});
        profile::LoadResult loaded = profile::ParseProfile(profile::FormatProfile(read), "read.toml");
        ASSERT_TRUE(loaded.profile) << c.name << ": " << loaded.errors[0].Text();
        // Onto a terminal that holds other texts, so the overlay has to write every byte.
        Odd other;
        // Filling the field with 'x' means the overlay must also write the zeros after the text
        // for the bytes to match.
        std::memset(other.net.data() + c.offset, 'x', c.width);
        NetParamsRecord target = NetRecordFromPayload(other.net.data());
        profile::Overlay(*loaded.profile, target);
        NetBytes got = Bytes(target);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data()) + c.offset, c.width),
                  std::string(reinterpret_cast<const char*>(odd.net.data()) + c.offset, c.width))
            << c.name;
    }

    // 32 'p' characters plus a blank make 33 bytes, one past the password's 32; the trailing blank
    // counts and is not trimmed.
    const std::string over = "[network]\npassword = \"" + std::string(32, 'p') + " \"\n";
    profile::LoadResult refused = profile::ParseProfile("format = 1\n" + over, "p.toml");
    ASSERT_EQ(refused.errors.size(), 1u);
    EXPECT_EQ(refused.errors[0].Text(), "p.toml:3: network.password: 目标路由器登陆密码超出长度(最多32字节)");
    const std::string fits = "[network]\npassword = \"" + std::string(32, 'p') + "\"\n";
    // Exactly 32 bytes still fit.
    EXPECT_TRUE(profile::ParseProfile("format = 1\n" + fits, "p.toml").profile);
}

TEST(ProfileRecords, PasswordAndAddressOnlyWhenChosen) {
    Odd odd;
    RunParamsRecord run = RunRecordFromPayload(odd.run.data());
    NetParamsRecord net = NetRecordFromPayload(odd.net.data());
    // Empty options leave out the password and the address, while the other keys of both sets
    // stay.
    Profile p = profile::ProfileFromRecords(&run, &net, {});
    EXPECT_EQ(p.values.count("network.password"), 0u);
    EXPECT_EQ(p.values.count("running.address"), 0u);
    EXPECT_EQ(p.values.count("running.login_interval"), 1u);
    // Without a run record, the profile holds nothing of the running set.
    EXPECT_EQ(profile::ProfileFromRecords(nullptr, &net, {}).Holds(profile::Set::Running), false);
}

TEST(ProfileRecords, DifferencesNameTheKeysAndHideThePassword) {
    Odd odd;
    RunParamsRecord a = RunRecordFromPayload(odd.run.data());
    RunParamsRecord b = a;
    b.tempUpper = 255;
    b.recordMode = 2;
    b.tempUpperAlarm = 1;  // 2 and 1 both show as checked
    // Exactly three keys differ, and they are listed as record_mode, then the temperature upper
    // limit, then its alarm.
    std::vector<profile::Difference> d = profile::Differences(a, b);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].key, "running.record_mode");
    // 9 is not a list entry, so it is shown as the bare number, while 2 is shown by its list text.
    EXPECT_EQ(d[0].one, "9");
    EXPECT_EQ(d[0].other, "连续存储");
    EXPECT_EQ(d[1].key, "running.temperature.upper");
    EXPECT_EQ(d[1].label, "温度上限");
    // 255 tenths are shown as 25.5.
    EXPECT_EQ(d[1].other, "25.5");
    EXPECT_EQ(d[2].key, "running.alarms.temperature_upper");
    // Both bytes show as checked, so the raw byte is added in brackets to tell the sides apart.
    EXPECT_EQ(d[2].one, "是 (2)");
    EXPECT_EQ(d[2].other, "是 (1)");

    NetParamsRecord n1 = NetRecordFromPayload(odd.net.data());
    NetParamsRecord n2 = n1;
    std::strcpy(n2.routerPassword, "other");
    n2.targetHost[6] = 'J';  // after the zero byte: shown alike, told apart by the bytes
    std::vector<profile::Difference> nd = profile::Differences(n1, n2);
    ASSERT_EQ(nd.size(), 2u);
    EXPECT_EQ(nd[0].key, "network.target_host");
    // The two hosts read the same up to the zero, yet their shown values must still differ.
    EXPECT_NE(nd[0].one, nd[0].other);
    EXPECT_EQ(nd[1].key, "network.password");
    // A changed password is reported by its key, but both sides show only kHiddenValue.
    EXPECT_EQ(nd[1].one, profile::kHiddenValue);
    EXPECT_EQ(nd[1].other, profile::kHiddenValue);
    // Identical records give no differences.
    EXPECT_TRUE(profile::Differences(n1, n1).empty());
}

class ProfileForm : public ParamsTest {
protected:
    // A random form that the download buttons accept.
    void Randomize(std::mt19937& rng) {
        // Draws uniformly from lo to hi, both ends included.
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        // Texts with quotes, a backslash, a blank, a tab, Chinese characters and the empty string,
        // drawn for the host, SSID and password.
        const char* texts[] = {"a\"b\\c", "实验室WiFi", "x y", "'#'", "tab\tin", "", "iot.example.cn"};
        form.SetText(IDC_TARGET_HOST, texts[pick(0, 6)]);
        form.SetText(IDC_TARGET_PORT, std::to_string(pick(0, 65535)));
        form.SetText(IDC_ROUTER_SSID, texts[pick(0, 6)]);
        form.SetText(IDC_ROUTER_PASSWORD, texts[pick(0, 6)]);
        form.SetCurSel(IDC_IP_MODE, pick(0, 1));
        for (int id : {IDC_LOCAL_IP, IDC_SUBNET_MASK, IDC_GATEWAY}) {
            form.SetAddress(id, {static_cast<uint8_t>(pick(0, 255)), static_cast<uint8_t>(pick(0, 255)),
                                 static_cast<uint8_t>(pick(0, 255)), static_cast<uint8_t>(pick(0, 255))});
        }
        form.SetText(IDC_TERMINAL_ADDRESS, FormatAddress(static_cast<uint32_t>(rng())));
        for (int id :
             {IDC_LOGIN_INTERVAL, IDC_HEARTBEAT_INTERVAL, IDC_UPLOAD_INTERVAL, IDC_RECORD_INTERVAL}) {
            form.SetText(id, std::to_string(pick(0, 65535)));
        }
        for (int id = IDC_TEMP_UPPER; id <= IDC_HUM_DEVIATION; ++id) {
            const bool hysteresis = id == IDC_TEMP_HYSTERESIS || id == IDC_HUM_HYSTERESIS;
            // Hysteresis fields draw only from 0 upward, since a negative hysteresis is refused;
            // the other fields use the whole int16 range of tenths.
            form.SetText(id, FormatTenths(static_cast<int16_t>(pick(hysteresis ? 0 : -32768, 32767))));
        }
        for (int id = IDC_TEMP_UPPER_ALARM; id <= IDC_HUM_LOWER_ALARM; ++id) {
            form.SetCheck(id, pick(0, 1));
        }
        form.SetCurSel(IDC_RECORD_MODE, pick(0, 3));
        form.SetCheck(IDC_UPLOAD_STORED, pick(0, 1));
    }
};

TEST_F(ProfileForm, RandomFormsRoundTripThroughTheFile) {
    // A fixed seed makes every run test the same 200 forms.
    std::mt19937 rng(20261214);
    for (int round = 0; round < 200; ++round) {
        Randomize(rng);
        // RunRecordFromForm returns an optional, dereferenced here because every randomized form
        // passes its checks.
        const RunParamsRecord run = *RunRecordFromForm(form);
        const NetParamsRecord net = NetRecordFromForm(form);
        std::optional<Profile> saved = profile::ProfileFromForm(form, {true, true});
        ASSERT_TRUE(saved);
        profile::LoadResult loaded = profile::ParseProfile(profile::FormatProfile(*saved), "r.toml");
        ASSERT_TRUE(loaded.profile) << loaded.errors[0].Text() << "\n" << profile::FormatProfile(*saved);

        // A new window with the same combo counts as SetUp gives it, so the load cannot rely on
        // values left in form.
        win::HeadlessWindow fresh;
        fresh.SetComboCount(IDC_RECORD_MODE, 4);
        fresh.SetComboCount(IDC_IP_MODE, 2);
        // Neither set was read from the terminal, yet a profile complete in both sets loads.
        ASSERT_EQ(profile::LoadIntoForm(fresh, *loaded.profile, false, false), profile::FormLoad::Loaded);
        EXPECT_TRUE(profile::SameBytes(*RunRecordFromForm(fresh), run)) << round;
        EXPECT_TRUE(profile::SameBytes(NetRecordFromForm(fresh), net)) << round;
    }
    // No round showed a message box.
    EXPECT_TRUE(form.Boxes().empty());
}

TEST_F(ProfileForm, SavingRefusesWhatADownloadWouldRefuse) {
    std::mt19937 rng(1);
    Randomize(rng);
    // 4000 is 40000 tenths, past 3276.7, so saving is refused with the same message a download
    // shows.
    form.SetText(IDC_HUM_UPPER, "4000");
    EXPECT_FALSE(profile::ProfileFromForm(form, {}));
    ASSERT_EQ(form.Boxes().size(), 1u);
    EXPECT_EQ(form.Boxes()[0].text, "湿度上限超出范围(-3276.8~3276.7)");
    form.SetText(IDC_HUM_UPPER, "40");
    form.SetText(IDC_ROUTER_SSID, "\xF0\x9F\x98\x80");
    EXPECT_FALSE(profile::ProfileFromForm(form, {}));
    EXPECT_EQ(form.Boxes().back().text, "目标路由器SSID含有无法发送的字符");
    form.SetText(IDC_ROUTER_SSID, "ok");
    std::optional<Profile> p = profile::ProfileFromForm(form, {});
    ASSERT_TRUE(p);
    // Empty options leave out the password and the address when saving from the form too.
    EXPECT_EQ(p->values.count("network.password"), 0u);
    EXPECT_EQ(p->values.count("running.address"), 0u);
}

TEST_F(ProfileForm, APartialSetLoadsOnlyOverASetReadFromTheTerminal) {
    std::mt19937 rng(2);
    Randomize(rng);
    const std::string ssid = form.GetText(IDC_ROUTER_SSID);
    Profile partial;
    partial.values["network.ssid"] = std::string("new");
    partial.values["running.login_interval"] = int64_t{5};
    // The third and fourth arguments say whether the network set and the running set were read. A
    // partial set loads only over a set that was read, so each call is refused naming the unread
    // set, and the form stays as it was.
    EXPECT_EQ(profile::LoadIntoForm(form, partial, false, true), profile::FormLoad::ReadNetworkFirst);
    EXPECT_EQ(profile::LoadIntoForm(form, partial, true, false), profile::FormLoad::ReadRunningFirst);
    EXPECT_EQ(form.GetText(IDC_ROUTER_SSID), ssid);  // nothing changed
    EXPECT_NE(profile::ReadFirstText(profile::FormLoad::ReadRunningFirst).find("读取运行参数"),
              std::string::npos);
    // With both sets read, only the keys the profile names change.
    EXPECT_EQ(profile::LoadIntoForm(form, partial, true, true), profile::FormLoad::Loaded);
    EXPECT_EQ(form.GetText(IDC_ROUTER_SSID), "new");
    EXPECT_EQ(form.GetText(IDC_LOGIN_INTERVAL), "5");
}

}  // namespace
