#pragma once
// The texts params/ shows a person when it refuses something: the form's checks, a profile file's
// faults and a save that failed. One table, each text in Chinese and English, so a text is written
// once and a run speaks one language: the check language (params/form_text.h), which the console
// leaves at Chinese and the batch tool may set to English.

#include <initializer_list>
#include <string>
#include <string_view>

// A text in both languages; also a field's label in the field tables.
struct CheckText {
    const char* zh;
    const char* en;
};

// The text in the check language with {1}, {2}, ... replaced by the arguments.
std::string SayCheck(const CheckText& text, std::initializer_list<std::string_view> arguments = {});

namespace check_msg {

// The form's checks; {1} is the field's label, itself in the check language.
inline constexpr CheckText kOutOfRange{"{1}超出范围({2})", "{1} is out of range ({2})"};
inline constexpr CheckText kAddressLength{"终端地址须为8位", "the terminal address must be 8 characters"};
inline constexpr CheckText kAddressDigits{"终端地址须为8位十六进制数",
                                          "the terminal address must be 8 hexadecimal digits"};
inline constexpr CheckText kUnsendable{"{1}含有无法发送的字符",
                                       "{1} holds characters that cannot be sent (not in GBK)"};
inline constexpr CheckText kNul{"{1}含有空字符(\\0)，终端会在此截断",
                                "{1} holds a NUL character (\\0), where the terminal would cut it off"};
inline constexpr CheckText kTooLong{"{1}超出长度(最多{2}字节)", "{1} is too long (at most {2} bytes in GBK)"};

// A value of a profile file, by its kind.
inline constexpr CheckText kMustBeString{"须为字符串", "must be a string"};
inline constexpr CheckText kMustBeInteger{"须为整数", "must be an integer"};
inline constexpr CheckText kMustBeNumber{"须为数值", "must be a number"};
inline constexpr CheckText kMustBeFlag{"须为 true 或 false", "must be true or false"};
inline constexpr CheckText kNotListEntry{"{1} 不是列表中的一项（0~3）", "{1} is not a list entry (0..3)"};
inline constexpr CheckText kNotOneDecimal{"{1} 不是最多一位小数的数",
                                          "{1} is not a number with at most one decimal"};
inline constexpr CheckText kNegativeHysteresis{"{1} 是负数；回差须在 0~3276.7 之间",
                                               "{1} is negative; a hysteresis is 0..3276.7"};
inline constexpr CheckText kNotIpMode{"须为 \"static\" 或 \"dhcp\"，不能是 \"{1}\"",
                                      "must be \"static\" or \"dhcp\", not \"{1}\""};
inline constexpr CheckText kNotIpAddress{
    "\"{1}\" 不是 IP 地址（四个 0~255 的数，如 192.168.1.10）",
    "\"{1}\" is not an IP address (four numbers 0..255, like 192.168.1.10)"};

// A profile file's layout; {1} of the format texts is the format this program reads.
inline constexpr CheckText kFormatMissing{"缺少 format = {1}", "format = {1} is required"};
inline constexpr CheckText kFormatNotInteger{"须为整数 {1}", "must be the integer {1}"};
inline constexpr CheckText kFormatNewer{
    "格式 {2} 比本程序能读的格式 {1} 新；请使用更新的 Quorvane",
    "format {2} is newer than this program reads (format {1}); use a newer "
    "Quorvane"};
inline constexpr CheckText kFormatUnknown{"格式 {2} 未知；须为 {1}", "format {2} is unknown; it must be {1}"};
inline constexpr CheckText kMustBeTable{"须为表", "must be a table"};
inline constexpr CheckText kUnknownKey{"未知的键", "unknown key"};
// toml++ words {1} itself, in English.
inline constexpr CheckText kSyntaxError{"TOML 语法错误：{1}", "{1}"};
inline constexpr CheckText kDefinedTwice{"重复定义；每个键或表只能出现一次",
                                         "defined twice; a key or table may appear only once"};

// What the scan refuses before toml++ reads the text; {1} is a character as U+XXXX.
inline constexpr CheckText kTooDeep{"键、表或值的嵌套超过 {1} 层",
                                    "keys, tables or values nest deeper than {1} levels"};
inline constexpr CheckText kNotAscii{"引号和注释之外只能有 ASCII 字符",
                                     "only ASCII characters may stand outside quotes and comments"};
inline constexpr CheckText kAfterLineEnding{
    "行尾反斜杠之后不能紧接 {1}（TOML 库在此处读不了它）",
    "{1} may not follow a line-ending backslash (the TOML library cannot read it there)"};
inline constexpr CheckText kInLiteralString{
    "单引号字符串中不能有 {1}（TOML 库读不了它），请改用双引号",
    "{1} may not stand in a single-quoted string (the TOML library cannot read it there): use double quotes"};
inline constexpr CheckText kUnterminated{"字符串没有结束引号", "a string has no closing quote"};

// Reading and writing the file; {1} is a path, {2} the system's reason.
inline constexpr CheckText kIsDirectory{"这是文件夹，不是配置文件", "is a directory, not a profile file"};
inline constexpr CheckText kUnreadable{"无法读取", "cannot be read"};
// {1} is the size, {2} the largest a profile may be, in bytes.
inline constexpr CheckText kTooLarge{"{1} 字节；配置文件最多 64 KiB（{2} 字节）",
                                     "{1} bytes; a profile is at most 64 KiB ({2} bytes)"};
// A file that never ends, such as a device.
inline constexpr CheckText kTooLargeEndless{"超过 {1} 字节；配置文件最多 64 KiB",
                                            "more than {1} bytes; a profile is at most 64 KiB"};
inline constexpr CheckText kCannotCreateIn{"无法在 {1} 中创建文件：{2}", "cannot create a file in {1}: {2}"};
inline constexpr CheckText kCannotWrite{"无法写入 {1}：{2}", "cannot write {1}: {2}"};
inline constexpr CheckText kCannotWriteOwnerOnly{"无法写入仅所有者可读的 {1}：{2}",
                                                 "cannot write {1} for its owner only: {2}"};

}  // namespace check_msg
