// Profile files: what loads, what is refused with which message, and how files are written.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <toml++/toml.h>

#include "params/profile.h"
#include "tests/params/check_language.h"

namespace {

using profile::Profile;
using profile::Value;

// A profile that names every key of both sets. The tests below expect its decimals in tenths, its
// hexadecimal address as one integer and its "dhcp" as a list index; for example, upper = 25.5 is
// held as 255.
const char* const kFull = R"(# Quorvane terminal profile
format = 1

[network]
target_host = "iot.example.cn"
target_port = "8080"
ssid = "实验室WiFi"
password = "s3cret!x"
ip_mode = "dhcp"
local_ip = "192.168.1.10"
subnet_mask = "255.255.255.0"
gateway = "192.168.1.1"

[running]
address = "abcdef01"
login_interval = 60
heartbeat_interval = 300
upload_interval = 1800
record_interval = 15
record_mode = 3
upload_stored = true

[running.temperature]
upper = 25.5
lower = -0.5
hysteresis = 1.0
deviation = -3.0

[running.humidity]
upper = 85.0
lower = 20
hysteresis = 5.0
deviation = 0.0

[running.alarms]
temperature_upper = true
temperature_lower = false
humidity_upper = false
humidity_lower = true
)";

// True when no byte has its high bit set. The tests use it to tell an English message from a
// Chinese one, because every byte of a Chinese character in UTF-8 is 0x80 or above.
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// Parses the text under the name "p.toml" and reports the first error's text if there is any. On
// failure it returns an empty Profile, so the test goes on and fails on its own checks.
Profile Load(const std::string& text) {
    profile::LoadResult r = profile::ParseProfile(text, "p.toml");
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0].Text());
    return r.profile.value_or(Profile{});
}

TEST(ProfileFile, TheFullExampleIsCompleteForBothSets) {
    Profile p = Load(kFull);
    EXPECT_TRUE(p.Complete(profile::Set::Network));
    EXPECT_TRUE(p.Complete(profile::Set::Running));
    EXPECT_EQ(p.values.at("network.ssid"), Value(std::string("实验室WiFi")));
    // "dhcp" becomes entry 1 of the IP mode list, which matches the two-entry combo the form
    // holds.
    EXPECT_EQ(p.values.at("network.ip_mode"), Value(int64_t{1}));
    EXPECT_EQ(p.values.at("network.local_ip"), Value(win::IpAddress{192, 168, 1, 10}));
    // The eight hexadecimal digits become one integer: "abcdef01" is 0xabcdef01.
    EXPECT_EQ(p.values.at("running.address"), Value(int64_t{0xabcdef01}));
    // Decimals are held in tenths: 25.5 becomes 255, -0.5 becomes -5, and the integer 20 of
    // humidity.lower becomes 200.
    EXPECT_EQ(p.values.at("running.temperature.upper"), Value(int64_t{255}));
    EXPECT_EQ(p.values.at("running.temperature.lower"), Value(int64_t{-5}));
    EXPECT_EQ(p.values.at("running.humidity.lower"), Value(int64_t{200}));
    EXPECT_EQ(p.values.at("running.alarms.humidity_lower"), Value(true));
    // Written again and read back, nothing changes.
    EXPECT_EQ(Load(profile::FormatProfile(p)).values, p.values);
}

// A set counts as held as soon as one of its keys is present, but as complete only with all of
// them. Here network has only ssid and running has only temperature.upper, so the profile holds
// two values and neither set is complete.
TEST(ProfileFile, AProfileWithoutPasswordOrAddressIsPartial) {
    Profile p = Load("format = 1\n[network]\nssid = \"x\"\n[running.temperature]\nupper = 25\n");
    EXPECT_TRUE(p.Holds(profile::Set::Network));
    EXPECT_FALSE(p.Complete(profile::Set::Network));
    EXPECT_FALSE(p.Complete(profile::Set::Running));
    EXPECT_EQ(p.values.size(), 2u);
    // A file with only the format line holds neither set.
    Profile empty = Load("format = 1\n");
    EXPECT_FALSE(empty.Holds(profile::Set::Network));
    EXPECT_FALSE(empty.Holds(profile::Set::Running));
}

// Each value is written as temperature.upper and must arrive in tenths. "1e1" is 10 and so 100,
// "-0.0" gives 0, and -3276.8 and 3276.7 reach the int16 ends -32768 and 32767.
TEST(ProfileFile, DecimalsTakeOneDecimalWithinTheTolerance) {
    struct {
        const char* value;
        int64_t tenths;
    } cases[] = {{"25", 250},         {"25.5", 255},     {"25.50", 255}, {"0.1", 1},
                 {"-3276.8", -32768}, {"3276.7", 32767}, {"-0.0", 0},    {"1e1", 100}};
    for (const auto& c : cases) {
        Profile p = Load(std::string("format = 1\n[running.temperature]\nupper = ") + c.value + "\n");
        EXPECT_EQ(p.values["running.temperature.upper"], Value(c.tenths)) << c.value;
    }
}

// A text to parse and the first error message it must produce.
struct BadCase {
    std::string text;  // after "format = 1\n" unless it holds "format"
    std::string error;
};

TEST(ProfileFile, BadFilesAreRefusedNamingFileLineAndKey) {
    const BadCase cases[] = {
        {"[running.temperature]\nupper = 25.55\n",
         "p.toml:3: running.temperature.upper: 25.55 is not a number with at most one decimal"},
        {"[running.temperature]\nupper = nan\n",
         "p.toml:3: running.temperature.upper: nan is not a number with at most one decimal"},
        {"[running.humidity]\nlower = -inf\n",
         "p.toml:3: running.humidity.lower: -inf is not a number with at most one decimal"},
        {"[running.temperature]\nupper = 3276.8\n",
         "p.toml:3: running.temperature.upper: 温度上限超出范围(-3276.8~3276.7)"},
        {"[running.temperature]\nhysteresis = -0.5\n",
         "p.toml:3: running.temperature.hysteresis: -0.5 is negative; a hysteresis is 0..3276.7"},
        {"[running.humidity]\nupper = \"85\"\n", "p.toml:3: running.humidity.upper: must be a number"},
        {"[running]\nlogin_interval = 65536\n",
         "p.toml:3: running.login_interval: 登录帧间隔时间超出范围(0~65535)"},
        {"[running]\nrecord_interval = -1\n",
         "p.toml:3: running.record_interval: 设备数据记录间隔超出范围(0~65535)"},
        {"[running]\nupload_interval = 60.0\n", "p.toml:3: running.upload_interval: must be an integer"},
        {"[running]\nrecord_mode = 9\n", "p.toml:3: running.record_mode: 9 is not a list entry (0..3)"},
        {"[running]\nupload_stored = 1\n", "p.toml:3: running.upload_stored: must be true or false"},
        {"[running]\naddress = \"abcdef0\"\n", "p.toml:3: running.address: 终端地址须为8位"},
        {"[running]\naddress = \"abcdefgh\"\n", "p.toml:3: running.address: 终端地址须为8位十六进制数"},
        {"[running]\naddress = 12345678\n", "p.toml:3: running.address: must be a string"},
        {"[network]\nip_mode = \"auto\"\n",
         "p.toml:3: network.ip_mode: must be \"static\" or \"dhcp\", not \"auto\""},
        {"[network]\ngateway = \"192.168.1.256\"\n",
         "p.toml:3: network.gateway: \"192.168.1.256\" is not an IP address (four numbers 0..255, like "
         "192.168.1.10)"},
        {"[network]\nlocal_ip = \"1.2.3\"\n",
         "p.toml:3: network.local_ip: \"1.2.3\" is not an IP address (four numbers 0..255, like "
         "192.168.1.10)"},
        {"[network]\ntarget_port = \"808080\"\n",
         "p.toml:3: network.target_port: 目标端口超出长度(最多5字节)"},
        {"[network]\nssid = \"" + std::string(59, 'x') + "实验室\"\n",
         "p.toml:3: network.ssid: 目标路由器SSID超出长度(最多64字节)"},
        {"[network]\nssid = \"\\U0001F600\"\n", "p.toml:3: network.ssid: 目标路由器SSID含有无法发送的字符"},
        // A GBK user-defined area (AA A1 in GBK is U+E000) is refused on every platform.
        {"[network]\nssid = \"\\uE000\"\n", "p.toml:3: network.ssid: 目标路由器SSID含有无法发送的字符"},
        // The terminal would keep "ab", and the read-back compare "ab" with "ab": verified.
        {"[network]\npassword = \"ab\\u0000cdef\"\n",
         "p.toml:3: network.password: 目标路由器登陆密码含有空字符(\\0)，终端会在此截断"},
        {"[network]\nssid = \"x\\u0000\"\n",
         "p.toml:3: network.ssid: router SSID holds a NUL character (\\0), where the terminal would cut it "
         "off"},
        {"[network]\nssdi = \"x\"\n", "p.toml:3: network.ssdi: unknown key"},
        {"[netwrok]\nssid = \"x\"\n", "p.toml:2: netwrok: unknown key"},
        {"network = 3\n", "p.toml:2: network: must be a table"},
        {"[running.alarms]\ntemperature_upper = true\nhumidity = false\n",
         "p.toml:4: running.alarms.humidity: unknown key"},
        {"format = 2\n",
         "p.toml:1: format: format 2 is newer than this program reads (format 1); use a newer Quorvane"},
        {"format = 0\n", "p.toml:1: format: format 0 is unknown; it must be 1"},
        {"format = \"1\"\n", "p.toml:1: format: must be the integer 1"},
        {"[network]\nssid = \"x\"\n", "p.toml:1: format: format = 1 is required"},
        {"[network]\nssid = \"x\"\nssid = \"y\"\n",
         "p.toml:4: network.ssid: defined twice; a key or table may appear only once"},
        {"[running]\nlogin_interval = 1\n\n  login_interval = 2\n",
         "p.toml:5: running.login_interval: defined twice; a key or table may appear only once"},
        {"[running]\ntemperature.upper = 1.0\n\"temperature\" . upper = 2.0\n",
         "p.toml:4: running.temperature.upper: defined twice; a key or table may appear only once"},
        {"[network]\nssid = \"x\"\n[running]\n[network]\n",
         "p.toml:5: network: defined twice; a key or table may appear only once"},
    };
    for (const BadCase& c : cases) {
        // Each case in the language its message is written in.
        const CheckLanguageScope language(IsAscii(c.error) ? CheckLanguage::English : CheckLanguage::Chinese);
        const bool ownFormat =
            c.text.find("format") != std::string::npos || c.error.find("required") != std::string::npos;
        profile::LoadResult r = profile::ParseProfile(ownFormat ? c.text : "format = 1\n" + c.text, "p.toml");
        // A refused file gives no profile at all, only errors, and only the first error is
        // compared.
        EXPECT_FALSE(r.profile.has_value()) << c.text;
        ASSERT_FALSE(r.errors.empty()) << c.text;
        EXPECT_EQ(r.errors[0].Text(), c.error) << c.text;
    }
}

// Joins count copies of part with dots: Parts(3) is "a.a.a", and a count of 0 or 1 gives part
// alone. Each further copy adds part.size() + 1 bytes.
std::string Parts(size_t count, const std::string& part = "a") {
    std::string key = part;
    for (size_t i = 1; i < count; ++i) {
        key += "." + part;
    }
    return key;
}

// toml++ recurses once per part of a key or header and per bracket: before the depth was limited,
// the dotted key and the table header here overflowed the stack of every program reading them.
TEST(ProfileFile, TextsTooLargeOrTooDeepAreRefusedBeforeTomlSeesThem) {
    // English fixes the wording of every case here, including the size and nesting messages.
    const CheckLanguageScope english(CheckLanguage::English);
    // The first two texts are refused on size alone, and the message names their byte count.
    // Parts(300000) is 599999 bytes; adding 11 for "format = 1\n" and 5 for " = 1\n" gives 600015.
    // The header case is 3999999 + 11 + 3 = 4000013.
    const BadCase cases[] = {
        {"format = 1\n" + Parts(300000) + " = 1\n",
         "p.toml: 600015 bytes; a profile is at most 64 KiB (65536 bytes)"},
        {"format = 1\n[" + Parts(2000000) + "]\n",
         "p.toml: 4000013 bytes; a profile is at most 64 KiB (65536 bytes)"},
        // Within the size, the nesting itself is refused, on its line.
        {"format = 1\n" + Parts(30000) + " = 1\n",
         "p.toml:2: keys, tables or values nest deeper than 16 levels"},
        {"format = 1\n\n[" + Parts(30000) + "]\n",
         "p.toml:3: keys, tables or values nest deeper than 16 levels"},
        {"format = 1\n[network]\nssid = " + std::string(20000, '[') + std::string(20000, ']') + "\n",
         "p.toml:3: keys, tables or values nest deeper than 16 levels"},
        {"format = 1\nrunning = " + Parts(5000, "{a = ") + "1" + std::string(5000, '}') + "\n",
         "p.toml:2: keys, tables or values nest deeper than 16 levels"},
        {"format = 1\n[" + Parts(10) + "]\n" + Parts(7) + " = 1\n",
         "p.toml:3: keys, tables or values nest deeper than 16 levels"},
        // Quoted dots, strings and comments are not nesting: toml++ judges these.
        {"format = 1\n\"" + Parts(30) + "\" = 1\n", "p.toml:2: " + Parts(30) + ": unknown key"},
        {"format = 1\n[network] # [" + Parts(30) + "]\nssid = \"[" + Parts(30) + "]\"\nfoo = 1\n",
         "p.toml:4: network.foo: unknown key"},
        {"format = 1\n[network]\nssid = \"\"\"\n[" + Parts(30) + "]\n\"\"\"\"\"\ntarget_host = '''\n" +
             Parts(30) + " = 1'''\nbar = 1\n",
         "p.toml:8: network.bar: unknown key"},
        // toml++ 3.3 asks whether these are white space and reaches code it marks unreachable.
        {"\xD2\x80", "p.toml:1: only ASCII characters may stand outside quotes and comments"},
        {"format = 1\n[network]\nssid = \"x\" \xC3\xA9\n",
         "p.toml:3: only ASCII characters may stand outside quotes and comments"},
        // A quote or a bracket inside a bare value opens nothing: toml++ tests what follows it.
        {"f=1'\xCF\x8B", "p.toml:1: only ASCII characters may stand outside quotes and comments"},
        {"a=1{\"\xCD\x8D", "p.toml:1: only ASCII characters may stand outside quotes and comments"},
        {"format = 1\n[network]\nssid = \"\"\"x\\\n  \xD0\x96\"\"\"\n",
         "p.toml:4: U+0416 may not follow a line-ending backslash (the TOML library cannot read it there)"},
        {"format = 1\n[network]\nssid = \"\"\"x\\\xC3\xA9\"\"\"\n",
         "p.toml:3: U+00E9 may not follow a line-ending backslash (the TOML library cannot read it there)"},
        {"format = 1\n[network]\nssid = \"\"\"x\\ \n\xE3\x80\x82\"\"\"\n",
         "p.toml:4: U+3002 may not follow a line-ending backslash (the TOML library cannot read it there)"},
        // A string left open: toml++ reads on past it into characters it cannot judge.
        {"af=9'9f='=9'$9={\"\xCD\x8D", "p.toml:1: a string has no closing quote"},
        {"format = 1\n[network]\nssid = \"abc\ntarget_host = \"x\"\n",
         "p.toml:3: a string has no closing quote"},
        {"format = 1\n[network]\nssid = '''abc\n", "p.toml:3: a string has no closing quote"},
        // A literal string takes no escape, and toml++ may read such a string otherwise than the scan.
        {"format = 1\n[network]\nssid = '\xD0\x96'\n",
         "p.toml:3: U+0416 may not stand in a single-quoted string (the TOML library cannot read it there): "
         "use double quotes"},
        {"\"\"\"\\\xEF\xBB\x96",
         "p.toml:1: U+FED6 may not follow a line-ending backslash (the TOML library "
         "cannot read it there)"},
    };
    // Each case is parsed exactly as written, with no format line added. A header of ten parts
    // followed by a key of seven under it makes 17 levels, one past the limit of 16, although
    // neither exceeds it alone.
    for (const BadCase& c : cases) {
        profile::LoadResult r = profile::ParseProfile(c.text, "p.toml");
        EXPECT_FALSE(r.profile.has_value()) << c.error;
        ASSERT_FALSE(r.errors.empty()) << c.error;
        EXPECT_EQ(r.errors[0].Text(), c.error);
    }
    // The layouts a person writes are all far from the limit.
    Profile p = Load(
        "format = 1\n[running]\ntemperature.upper = 25.5\nhumidity = { upper = 85.0, lower = 20.0 }\n"
        "alarms.temperature_upper = true\n[network]\nssid = \"\"\"[a.b]\"\"\"\n");
    // Dotted keys, an inline table and a multi-line string holding brackets all load, and the
    // inline table's 20.0 arrives as 200 tenths.
    EXPECT_EQ(p.values.at("running.humidity.lower"), Value(int64_t{200}));
    EXPECT_EQ(p.values.at("network.ssid"), Value(std::string("[a.b]")));
    // Text outside the faulty range after a line ending, other text anywhere in strings and comments,
    // and the byte-order mark an editor may put first all load.
    Profile texts = Load(
        "\xEF\xBB\xBF# \xC3\xA9\nformat = 1\n[network]\nssid = \"\"\"\xC3\xA9\\\n  \xE5\xAE\x9E\"\"\"\n"
        "target_host = \"\xD0\x96\xE3\x80\x82\"\n");
    // The line-ending backslash in the multi-line SSID joins the lines and drops the blanks before
    // the next character, so only the bytes on either side of it remain.
    EXPECT_EQ(texts.values.at("network.ssid"), Value(std::string("\xC3\xA9\xE5\xAE\x9E")));
    EXPECT_EQ(texts.values.at("network.target_host"), Value(std::string("\xD0\x96\xE3\x80\x82")));
    // Where toml++ reads a text otherwise than the scan (a quote inside a bare value, then a string
    // that looks closed), it still never meets such a character: an error, not undefined behaviour.
    for (const char* text : {"aff=7'$9={\"\xCD\x8D\"\n",
                             "aff=7'$9={\"\xCD\x8D"
                             "forf=0xfo\x07\"\n"}) {
        // Only the refusal is checked for these texts; which message they give is left open.
        EXPECT_FALSE(profile::ParseProfile(text, "p.toml").profile.has_value()) << text;
    }
}

// Like BadCase, but with the expected first message in each language.
struct BilingualCase {
    std::string text;  // after "format = 1\n" unless it holds "format"
    std::string chinese;
    std::string english;
};

// A profile's own rules and the form's checks speak the same language, whichever is chosen.
TEST(ProfileFile, ErrorsSpeakTheLanguageOfTheChecks) {
    const BilingualCase cases[] = {
        {"[network]\nssdi = \"x\"\n", "p.toml:3: network.ssdi: 未知的键",
         "p.toml:3: network.ssdi: unknown key"},
        {"network = 3\n", "p.toml:2: network: 须为表", "p.toml:2: network: must be a table"},
        {"[running]\nupload_interval = 60.0\n", "p.toml:3: running.upload_interval: 须为整数",
         "p.toml:3: running.upload_interval: must be an integer"},
        {"[running.temperature]\nupper = 25.55\n",
         "p.toml:3: running.temperature.upper: 25.55 不是最多一位小数的数",
         "p.toml:3: running.temperature.upper: 25.55 is not a number with at most one decimal"},
        {"[running.temperature]\nhysteresis = -0.5\n",
         "p.toml:3: running.temperature.hysteresis: -0.5 是负数；回差须在 0~3276.7 之间",
         "p.toml:3: running.temperature.hysteresis: -0.5 is negative; a hysteresis is 0..3276.7"},
        {"[network]\nip_mode = \"auto\"\n",
         "p.toml:3: network.ip_mode: 须为 \"static\" 或 \"dhcp\"，不能是 \"auto\"",
         "p.toml:3: network.ip_mode: must be \"static\" or \"dhcp\", not \"auto\""},
        {"[network]\ngateway = \"1.2.3\"\n",
         "p.toml:3: network.gateway: \"1.2.3\" 不是 IP 地址（四个 0~255 的数，如 192.168.1.10）",
         "p.toml:3: network.gateway: \"1.2.3\" is not an IP address (four numbers 0..255, like "
         "192.168.1.10)"},
        {"[running]\nrecord_mode = 9\n", "p.toml:3: running.record_mode: 9 不是列表中的一项（0~3）",
         "p.toml:3: running.record_mode: 9 is not a list entry (0..3)"},
        {"[running]\nlogin_interval = 65536\n",
         "p.toml:3: running.login_interval: 登录帧间隔时间超出范围(0~65535)",
         "p.toml:3: running.login_interval: login interval is out of range (0~65535)"},
        {"format = 2\n", "p.toml:1: format: 格式 2 比本程序能读的格式 1 新；请使用更新的 Quorvane",
         "p.toml:1: format: format 2 is newer than this program reads (format 1); use a newer Quorvane"},
        {"[network]\nssid = \"x\"\nssid = \"y\"\n",
         "p.toml:4: network.ssid: 重复定义；每个键或表只能出现一次",
         "p.toml:4: network.ssid: defined twice; a key or table may appear only once"},
    };
    // The same prefix rule as for BadCase, without the "required" test, since no case here omits
    // the format line.
    for (const BilingualCase& c : cases) {
        const std::string text =
            c.text.find("format") != std::string::npos ? c.text : "format = 1\n" + c.text;
        // Each text is parsed twice, once per language; each scope object lives for one iteration
        // only.
        for (const auto& [language, expected] :
             {std::pair{CheckLanguage::Chinese, c.chinese}, std::pair{CheckLanguage::English, c.english}}) {
            const CheckLanguageScope scope(language);
            profile::LoadResult r = profile::ParseProfile(text, "p.toml");
            ASSERT_FALSE(r.errors.empty()) << c.text;
            EXPECT_EQ(r.errors[0].Text(), expected) << c.text;
        }
    }
}

// toml++ words what is wrong with the syntax; the words around its description follow the language.
TEST(ProfileFile, ASyntaxErrorIsIntroducedInTheLanguageOfTheChecks) {
    // The header has no closing bracket, a syntax fault that toml++ itself reports.
    const std::string text = "format = 1\n[running\nlogin_interval = 1\n";
    // No language scope is set here, and the expected prefix shows that the messages are then in
    // Chinese.
    profile::LoadResult zh = profile::ParseProfile(text, "p.toml");
    ASSERT_EQ(zh.errors.size(), 1u);
    EXPECT_EQ(zh.errors[0].message.rfind("TOML 语法错误：", 0), 0u) << zh.errors[0].message;
    const CheckLanguageScope english(CheckLanguage::English);
    profile::LoadResult en = profile::ParseProfile(text, "p.toml");
    ASSERT_EQ(en.errors.size(), 1u);
    EXPECT_TRUE(IsAscii(en.errors[0].Text())) << en.errors[0].Text();
    // The Chinese message is the Chinese prefix followed by exactly the English message. So
    // toml++'s own description is not translated; only the words around it follow the language.
    EXPECT_EQ(zh.errors[0].message, "TOML 语法错误：" + en.errors[0].message);
}

TEST(ProfileFile, EveryFaultOfAFileIsReportedInLineOrder) {
    profile::LoadResult r = profile::ParseProfile(
        "format = 1\n[running]\nrecord_mode = 7\nlogin_interval = -2\n[network]\nfoo = 1\n", "p.toml");
    ASSERT_EQ(r.errors.size(), 3u);
    EXPECT_EQ(r.errors[0].line, 3);
    EXPECT_EQ(r.errors[1].line, 4);
    EXPECT_EQ(r.errors[2].key, "network.foo");
}

// Strings go through toml++'s escaping: whatever the text, the file gives it back.
TEST(ProfileFile, TextsWithQuotesBackslashesControlAndNonBmpCharactersRoundTrip) {
    // Texts holding quotes, backslashes, control characters, a four-byte character and TOML
    // punctuation.
    const std::string texts[] = {
        "a\"b",   "c:\\dir\\", "tab\there",      "\nlead", "del\x7f", "esc\x1b[0m", "\xF0\x9F\x98\x80 emoji",
        "\"\"\"", "'single'",  "# not a comment"};
    for (const std::string& text : texts) {
        Profile p;
        p.values["network.target_host"] = text;
        // toml++ parses the written file directly, without the profile's checks, because those
        // checks would refuse some of these texts, such as the four-byte character. Only the
        // escaping is under test here.
        toml::table parsed = toml::parse(profile::FormatProfile(p));
        EXPECT_EQ(parsed["network"]["target_host"].value<std::string>(), text);
    }
    // Those that fit GBK load as they were.
    for (const std::string& text : {std::string("a\"b\\c"), std::string("x\ty\x01z"), std::string("'# ]")}) {
        Profile p;
        p.values["network.ssid"] = text;
        EXPECT_EQ(Load(profile::FormatProfile(p)).values.at("network.ssid"), Value(text));
    }
}

TEST(ProfileFile, NotesBecomeCommentLinesAndTheFileStillLoads) {
    Profile p;
    p.values["running.login_interval"] = int64_t{60};
    // A note explains a value the profile cannot hold. FormatProfile writes it as a comment line
    // naming the key's last part, so the file reloaded has no record_mode value at all.
    p.notes["running.record_mode"] = "the terminal holds 9, which is not a list entry";
    const std::string text = profile::FormatProfile(p);
    EXPECT_NE(text.find("\n# record_mode: the terminal holds 9, which is not a list entry\n"),
              std::string::npos)
        << text;
    Profile back = Load(text);
    EXPECT_EQ(back.values.count("running.record_mode"), 0u);
    EXPECT_EQ(back.values.at("running.login_interval"), Value(int64_t{60}));
}

TEST(ProfileFile, WritesTheKeysInOrderWithTheirCommentsAndOneDecimal) {
    Profile p = Load(kFull);
    const std::string text = profile::FormatProfile(p);
    // rfind at position 0 tests that the text starts with the header comment, the format line, a
    // blank line and the network table.
    EXPECT_EQ(text.rfind("# Quorvane terminal profile\nformat = 1\n\n[network]\n", 0), 0u) << text;
    // Each key is followed by a comment aligned to one column; the one for target_host names its
    // byte limit in GBK.
    EXPECT_NE(text.find("target_host = \"iot.example.cn\"   # 目标IP(域名), at most 64 bytes in GBK\n"),
              std::string::npos)
        << text;
    // A table header carries an aligned comment too, and tenths are written back with one decimal:
    // 255 as 25.5, -5 as -0.5 and 10 as 1.0.
    EXPECT_NE(text.find("[running.temperature]            # tenths travel on the wire; one decimal here\n"
                        "upper = 25.5\nlower = -0.5\nhysteresis = 1.0"),
              std::string::npos)
        << text;
    // record_mode is written as its index, with the list's name in the comment.
    EXPECT_NE(text.find("record_mode = 3                  # index of 数据记录模式"), std::string::npos)
        << text;
    // The network table precedes running, and the humidity table precedes the alarms.
    EXPECT_LT(text.find("[network]"), text.find("[running]"));
    EXPECT_LT(text.find("[running.humidity]"), text.find("[running.alarms]"));
}

// Gives each test a directory of its own under TMPDIR, or under /tmp when TMPDIR is unset. The
// name carries the process ID so that test processes running at once do not share it, and TearDown
// removes the directory with everything in it.
class ProfileSave : public testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        m_dir = std::filesystem::path(tmp ? tmp : "/tmp") / ("qv-profile-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Counts the directory's entries. After a failed save, this shows whether a file written
    // before the rename was left behind.
    size_t Entries() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_dir), {}));
    }

    std::filesystem::path m_dir;
};

// The rename is the last step: when it fails, the target and the folder are as they were (here the
// target is a folder holding a file, which no rename replaces, whoever runs the test).
TEST_F(ProfileSave, AFailedSaveLeavesTheTargetAsItWas) {
    const CheckLanguageScope english(CheckLanguage::English);
    const auto target = m_dir / "taken.toml";
    // The target is made a directory that holds one file, so no rename can put a file in its
    // place.
    std::filesystem::create_directories(target);
    std::ofstream(target / "inside") << "kept";
    std::string error;
    EXPECT_FALSE(profile::WriteProfileFile(target.string(), Load(kFull), error));
    // The message starts with "cannot write", the path and a colon; the rest comes from the
    // system's error.
    EXPECT_EQ(error.rfind("cannot write " + target.string() + ": ", 0), 0u) << error;
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_TRUE(std::filesystem::exists(target / "inside"));
    // Only the target directory remains in m_dir, so nothing written on the way is left behind.
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(ProfileSave, ADirectoryGivenAsTheProfileIsNamedAndRefused) {
    const CheckLanguageScope english(CheckLanguage::English);
    profile::LoadResult r = profile::ReadProfileFile(m_dir.string());
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].Text(), m_dir.string() + ": is a directory, not a profile file");
}

TEST_F(ProfileSave, AMissingFileIsAnErrorWithoutALine) {
    const CheckLanguageScope english(CheckLanguage::English);
    // The file is never read, so its error carries no line.
    profile::LoadResult r = profile::ReadProfileFile((m_dir / "none.toml").string());
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].Text(), (m_dir / "none.toml").string() + ": cannot be read");
}

// The file is refused by its size before it is read, and a device that never ends is cut off.
TEST_F(ProfileSave, AFileLargerThan64KiBIsRefusedNamingItsSize) {
    const CheckLanguageScope english(CheckLanguage::English);
    std::string fits = "format = 1\n";
    // fits is exactly 65536 bytes: 11 for the format line, 65536 - 11 - 1 = 65524 '#' characters,
    // and the final newline. over adds one newline more, making 65537.
    fits += std::string(64 * 1024 - fits.size() - 1, '#') + "\n";
    std::ofstream(m_dir / "fits.toml", std::ios::binary) << fits;
    std::ofstream(m_dir / "over.toml", std::ios::binary) << fits << "\n";
    // A file of exactly 65536 bytes still loads, so the limit includes its own value.
    EXPECT_TRUE(profile::ReadProfileFile((m_dir / "fits.toml").string()).profile);
    profile::LoadResult over = profile::ReadProfileFile((m_dir / "over.toml").string());
    ASSERT_EQ(over.errors.size(), 1u);
    EXPECT_EQ(over.errors[0].Text(),
              (m_dir / "over.toml").string() + ": 65537 bytes; a profile is at most 64 KiB (65536 bytes)");
#ifndef _WIN32
    // /dev/zero never ends, so reading stops once it passes 65536 bytes, and the message can say
    // only "more than".
    profile::LoadResult endless = profile::ReadProfileFile("/dev/zero");
    ASSERT_EQ(endless.errors.size(), 1u);
    EXPECT_EQ(endless.errors[0].Text(), "/dev/zero: more than 65536 bytes; a profile is at most 64 KiB");
#endif
}

// The console reads and saves profiles in Chinese, as it speaks.
TEST_F(ProfileSave, ReadAndSaveFaultsInChinese) {
    // No language scope is set here, so these messages come in Chinese.
    profile::LoadResult folder = profile::ReadProfileFile(m_dir.string());
    ASSERT_EQ(folder.errors.size(), 1u);
    EXPECT_EQ(folder.errors[0].Text(), m_dir.string() + ": 这是文件夹，不是配置文件");
    profile::LoadResult missing = profile::ReadProfileFile((m_dir / "none.toml").string());
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(missing.errors[0].Text(), (m_dir / "none.toml").string() + ": 无法读取");
    std::string error;
    // Writing to m_dir itself, which is a directory, fails; the Chinese message closes its prefix
    // with a full-width colon.
    EXPECT_FALSE(profile::WriteProfileFile(m_dir.string(), Load(kFull), error));
    EXPECT_EQ(error.rfind("无法写入 " + m_dir.string() + "：", 0), 0u) << error;
}

}  // namespace
