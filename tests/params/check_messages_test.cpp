// The checks' texts, byte for byte in both languages: the catalogue's entries that no test of a
// check pins in both, and the field labels the form's checks name.
#include "params/check_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/net_params.h"
#include "params/run_params.h"
#include "tests/params/check_language.h"
#include "window/resource.h"

namespace {

// One case of the catalogue test: the entry, the arguments to put in, and the expected text in
// each language. The entry is held by reference, so the table can name the catalogue's objects
// directly.
struct Said {
    const CheckText& entry;
    std::vector<std::string> arguments;
    std::string chinese;
    std::string english;
};

// SayCheck takes its arguments as a braced list, so the count is chosen here. A case with more
// than two arguments passes only the first two; every case below has at most two.
std::string SayWith(const Said& c) {
    switch (c.arguments.size()) {
        case 0:
            return SayCheck(c.entry);
        case 1:
            return SayCheck(c.entry, {c.arguments[0]});
        default:
            return SayCheck(c.entry, {c.arguments[0], c.arguments[1]});
    }
}

// Each case is said once in Chinese and once in English, and each result is compared byte for
// byte.
TEST(CheckMessages, EachEntrySpeaksTheCheckLanguageWithItsArgumentsInPlace) {
    using namespace check_msg;
    // Arguments are picked by their place and not by their order in the text. kFormatUnknown with
    // {"1", "0"} gives "格式 0 未知；须为 1", so the second argument comes first. Arguments are never
    // translated: kUnsendable keeps "目标端口" inside its English sentence.
    const Said cases[] = {
        {kAddressLength, {}, "终端地址须为8位", "the terminal address must be 8 characters"},
        {kAddressDigits,
         {},
         "终端地址须为8位十六进制数",
         "the terminal address must be 8 hexadecimal digits"},
        {kUnsendable,
         {"目标端口"},
         "目标端口含有无法发送的字符",
         "目标端口 holds characters that cannot be sent (not in GBK)"},
        {kTooLong, {"x", "5"}, "x超出长度(最多5字节)", "x is too long (at most 5 bytes in GBK)"},
        {kMustBeString, {}, "须为字符串", "must be a string"},
        {kMustBeNumber, {}, "须为数值", "must be a number"},
        {kMustBeFlag, {}, "须为 true 或 false", "must be true or false"},
        {kFormatMissing, {"1"}, "缺少 format = 1", "format = 1 is required"},
        {kFormatNotInteger, {"1"}, "须为整数 1", "must be the integer 1"},
        {kFormatUnknown, {"1", "0"}, "格式 0 未知；须为 1", "format 0 is unknown; it must be 1"},
        {kTooDeep, {"16"}, "键、表或值的嵌套超过 16 层", "keys, tables or values nest deeper than 16 levels"},
        {kNotAscii,
         {},
         "引号和注释之外只能有 ASCII 字符",
         "only ASCII characters may stand outside quotes and comments"},
        {kAfterLineEnding,
         {"U+0416"},
         "行尾反斜杠之后不能紧接 U+0416（TOML 库在此处读不了它）",
         "U+0416 may not follow a line-ending backslash (the TOML library cannot read it there)"},
        {kInLiteralString,
         {"U+0416"},
         "单引号字符串中不能有 U+0416（TOML 库读不了它），请改用双引号",
         "U+0416 may not stand in a single-quoted string (the TOML library cannot read it there): use double "
         "quotes"},
        {kUnterminated, {}, "字符串没有结束引号", "a string has no closing quote"},
        {kTooLarge,
         {"65537", "65536"},
         "65537 字节；配置文件最多 64 KiB（65536 字节）",
         "65537 bytes; a profile is at most 64 KiB (65536 bytes)"},
        {kTooLargeEndless,
         {"65536"},
         "超过 65536 字节；配置文件最多 64 KiB",
         "more than 65536 bytes; a profile is at most 64 KiB"},
        {kCannotCreateIn,
         {"/srv/p", "Permission denied"},
         "无法在 /srv/p 中创建文件：Permission denied",
         "cannot create a file in /srv/p: Permission denied"},
        {kCannotWrite,
         {"a.toml", "No space left"},
         "无法写入 a.toml：No space left",
         "cannot write a.toml: No space left"},
        {kCannotWriteOwnerOnly,
         {"a.toml", "Access is denied."},
         "无法写入仅所有者可读的 a.toml：Access is denied.",
         "cannot write a.toml for its owner only: Access is denied."},
        // An argument is put in as it stands, braces and all.
        {kNotIpMode,
         {"{2}"},
         "须为 \"static\" 或 \"dhcp\"，不能是 \"{2}\"",
         "must be \"static\" or \"dhcp\", not \"{2}\""},
    };
    // The Chinese scope sits in its own block, so it is destroyed before the English one is made;
    // two scopes are never alive at once.
    for (const Said& c : cases) {
        {
            const CheckLanguageScope chinese(CheckLanguage::Chinese);
            EXPECT_EQ(SayWith(c), c.chinese);
        }
        // This scope lives until the end of the loop body. Its destructor sets Chinese again, so
        // the next case, and any later test, starts from Chinese.
        const CheckLanguageScope english(CheckLanguage::English);
        EXPECT_EQ(SayWith(c), c.english);
    }
}

// A value out of range for every field of its kind: an interval, tenths, a network text.
std::string Refusal(int id) {
    // The values are out of range for every field of their kind. 70000 is above 65535, 40000
    // tenths is 4000.0, above 3276.7, and 65 bytes is longer than even the 64-byte fields. Each
    // expected text below is exactly one message, so for a given id the two problems of the other
    // kinds must give empty text.
    return IntervalProblem(id, 70000) + TenthsProblem(id, 40000) + NetTextProblem(id, std::string(65, 'a'));
}

// The form's checks name each field by its label in the field tables, in the check language.
TEST(CheckMessages, TheChecksNameEachFieldInTheCheckLanguage) {
    // Each control id with the whole refusal text expected in each language. The English labels
    // are not word-for-word copies of the Chinese ones.
    const struct {
        int id;
        const char* chinese;
        const char* english;
    } cases[] = {
        {IDC_LOGIN_INTERVAL, "登录帧间隔时间超出范围(0~65535)", "login interval is out of range (0~65535)"},
        {IDC_HEARTBEAT_INTERVAL, "心跳帧间隔时间超出范围(0~65535)",
         "heartbeat interval is out of range (0~65535)"},
        {IDC_UPLOAD_INTERVAL, "主动上送帧间隔时间超出范围(0~65535)",
         "upload interval is out of range (0~65535)"},
        {IDC_RECORD_INTERVAL, "设备数据记录间隔超出范围(0~65535)",
         "record interval is out of range (0~65535)"},
        {IDC_TEMP_UPPER, "温度上限超出范围(-3276.8~3276.7)",
         "temperature upper limit is out of range (-3276.8~3276.7)"},
        {IDC_TEMP_LOWER, "温度下限超出范围(-3276.8~3276.7)",
         "temperature lower limit is out of range (-3276.8~3276.7)"},
        {IDC_TEMP_HYSTERESIS, "温度回差超出范围(0~3276.7)",
         "temperature hysteresis is out of range (0~3276.7)"},
        {IDC_TEMP_DEVIATION, "温度偏差超出范围(-3276.8~3276.7)",
         "temperature deviation is out of range (-3276.8~3276.7)"},
        {IDC_HUM_UPPER, "湿度上限超出范围(-3276.8~3276.7)",
         "humidity upper limit is out of range (-3276.8~3276.7)"},
        {IDC_HUM_LOWER, "湿度下限超出范围(-3276.8~3276.7)",
         "humidity lower limit is out of range (-3276.8~3276.7)"},
        {IDC_HUM_HYSTERESIS, "湿度回差超出范围(0~3276.7)", "humidity hysteresis is out of range (0~3276.7)"},
        {IDC_HUM_DEVIATION, "湿度偏差超出范围(-3276.8~3276.7)",
         "humidity deviation is out of range (-3276.8~3276.7)"},
        {IDC_TARGET_HOST, "目标IP(域名)超出长度(最多64字节)",
         "target host is too long (at most 64 bytes in GBK)"},
        {IDC_TARGET_PORT, "目标端口超出长度(最多5字节)", "target port is too long (at most 5 bytes in GBK)"},
        {IDC_ROUTER_SSID, "目标路由器SSID超出长度(最多64字节)",
         "router SSID is too long (at most 64 bytes in GBK)"},
        {IDC_ROUTER_PASSWORD, "目标路由器登陆密码超出长度(最多32字节)",
         "router password is too long (at most 32 bytes in GBK)"},
    };
    // Same scoping as above: Chinese in a block, then English until the end of the iteration,
    // which leaves Chinese set.
    for (const auto& c : cases) {
        {
            const CheckLanguageScope chinese(CheckLanguage::Chinese);
            EXPECT_EQ(Refusal(c.id), c.chinese);
        }
        const CheckLanguageScope english(CheckLanguage::English);
        EXPECT_EQ(Refusal(c.id), c.english);
    }
}

}  // namespace
