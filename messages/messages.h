#pragma once
// The tool's own messages, in Chinese and English: one table, so a run speaks one language. They
// are texts as params/ writes its checks' (params/check_messages.h), said alike and in the same
// language, so the checks a profile fails speak the run's language too.
// Report columns, result words, step words and profile keys are the same in both; only what a
// person reads changes. The console itself always speaks Chinese and does not use this table.

#include <initializer_list>
#include <string>
#include <string_view>

#include "params/check_messages.h"
#include "params/form_text.h"
#include "serial/port_help.h"

namespace cli {

using Language = CheckLanguage;
using Message = CheckText;

// Chinese when the first set of LC_ALL, LC_MESSAGES, LANG starts with "zh"; English otherwise.
// Read as strings, so no locale has to be installed. A null pointer is a variable not set.
Language LanguageOfLocaleVariables(const char* lcAll, const char* lcMessages, const char* lang);
// This user's language: the variables above, or the user's UI language on Windows.
Language SystemLanguage();

// The language of every message and check from here on; SystemLanguage() until set.
void SetLanguage(Language language);
Language CurrentLanguage();

// The message in the current language with {1}, {2}, ... replaced by the arguments.
std::string Say(const Message& message, std::initializer_list<std::string_view> arguments = {});

// A problem told on standard error, after the tool's name.
void Complain(const std::string& text);

// The label of a profile key ("温度上限" / "temperature upper limit"); the key for an unknown one.
std::string LabelOfKey(const std::string& key);

// Why a port did not open, on one line, in the current language.
std::string PortDiagnosis(const OpenFailureFacts& facts);

// A text of the link's status line or boxes (sentences on lines of their own, some with trailing
// blanks) as one clean line: sentences trimmed and joined with "; ", each in the current language.
std::string LinkText(const std::string& text);

namespace msg {

// Checking what the run will write, before any terminal is contacted.
inline constexpr Message kFolderMissing{"{1}：文件夹 {2} 不存在", "{1}: the folder {2} does not exist"};
inline constexpr Message kNotAFolder{"{1}：{2} 不是文件夹", "{1}: {2} is not a folder"};
inline constexpr Message kFolderNotWritable{"{1}：文件夹 {2} 不允许写入",
                                            "{1}: the folder {2} is not writable"};
inline constexpr Message kIsFolder{"{1}：这是文件夹，不是文件", "{1}: is a folder, not a file"};
inline constexpr Message kIsDevice{"{1}：这是设备，不是文件", "{1}: is a device, not a file"};
inline constexpr Message kIsFifo{"{1}：这是管道（FIFO），不是文件", "{1}: is a FIFO, not a file"};
inline constexpr Message kNotRegular{"{1}：不是普通文件", "{1}: is not a regular file"};
inline constexpr Message kNotWritable{"{1}：文件不允许写入", "{1}: the file is not writable"};
inline constexpr Message kLinkLoop{"{1}：符号链接无法解析（层数过多或成环）",
                                   "{1}: its symbolic links cannot be followed (too many, or a loop)"};
inline constexpr Message kReportExtension{"--report {1}：文件名须以 .json 或 .csv 结尾",
                                          "--report {1}: the name must end in .json or .csv"};
inline constexpr Message kSamePortTwice{"{1} 与 {2} 是同一个串口（{3}），每个串口只能给一次",
                                        "{1} and {2} are the same port ({3}); give each port once"};
inline constexpr Message kAddressInBatch{
    "{1}：running.address：配置文件含有终端地址，批量写入会让每台终端得到同一个地址（确需如此请加 "
    "--with-address）",
    "{1}: running.address: the profile holds a terminal address; a batch would give every terminal the "
    "same one (use --with-address if that is meant)"};
inline constexpr Message kAddressOption{"--address {1}：{2}", "--address {1}: {2}"};

// The command line itself, in a Chinese run (an English one keeps the parser's own words).
inline constexpr Message kUsageMissing{"缺少必需的参数或命令", "a required argument or command is missing"};
inline constexpr Message kUsageExtra{"多余的参数：{1}", "unexpected arguments: {1}"};
inline constexpr Message kUsageBadValue{"参数值无效：{1}", "invalid value: {1}"};
inline constexpr Message kUsageOther{"命令行有误", "the command line is wrong"};
inline constexpr Message kUsageHint{"用 --help 查看用法。", "Run with --help for more information."};

// Differences and outcomes.
inline constexpr Message kNoDifferences{"没有差异：终端已经是配置文件中的值",
                                        "no differences: the terminal holds the profile's values"};
// Scripts split difference lines, so both languages lay them out alike.
inline constexpr Message kDifferenceLine{"{1} ({2}): {3} -> {4}", "{1} ({2}): {3} -> {4}"};
inline constexpr Message kDryRunDone{"{1}：试运行，未发送任何数据（{2} 处差异）",
                                     "{1}: dry run, nothing sent ({2} differences)"};
inline constexpr Message kAtStep{"步骤 {1}", "at {1}"};
inline constexpr Message kOutcome{"{1}: {2}", "{1}: {2}"};
inline constexpr Message kDiffersKey{"回读不一致：{1}", "differs: {1}"};
inline constexpr Message kFailure{"{1}：{2}（步骤 {3}）", "{1}: {2} at {3}"};
inline constexpr Message kFailureWithReason{"{1}：{2}（步骤 {3}）：{4}", "{1}: {2} at {3}: {4}"};
inline constexpr Message kHalfConfigured{
    "{1}：终端只写入了一部分（已保存 {2}，结果 {3}），请重新写入",
    "{1}: left half-configured (stored {2}, result {3}); write it again"};
inline constexpr Message kNotStarted{"未开始：已中断", "not started: interrupted"};
inline constexpr Message kSecondInterrupt{"被第二次中断结束", "ended by a second interrupt"};

// How an exchange with the terminal ended, when it did not end well. The step words ({1} of the
// reply and port texts) are the same in both languages.
inline constexpr Message kReplyTooShort{"应答太短（{1} / {2} 字节）", "reply too short ({1} of {2} bytes)"};
inline constexpr Message kNoReply{"{1} 在 {2} 毫秒内没有应答", "no reply to {1} within {2} ms"};
inline constexpr Message kPortWentAway{"{1} 进行中串口断开", "the port went away during {1}"};
inline constexpr Message kNotReady{"终端未就绪", "the terminal is not ready"};
inline constexpr Message kInWorkingMode{"终端处于工作模式", "the terminal is in working mode"};
inline constexpr Message kInAbnormalMode{"终端处于异常模式", "the terminal is in an abnormal mode"};
inline constexpr Message kRunRefused{"终端拒绝了运行参数", "the terminal refused the running parameters"};
inline constexpr Message kNetRefused{"终端拒绝了网络参数", "the terminal refused the network parameters"};
inline constexpr Message kInterruptedBefore{"在 {1} 之前被中断", "interrupted before {1}"};
inline constexpr Message kHoldsOtherValues{"终端保存的值与写入的不同",
                                           "the terminal holds other values than were written"};

// Values the form shows in words.
inline constexpr Message kYes{"是", "yes"};
inline constexpr Message kNo{"否", "no"};

// The sentences of the link's status line and boxes that end a step, by the console's own words.
inline constexpr Message kLinkSentences[] = {
    {"设备已连接", "the terminal is connected"},
    {"设备就绪", "ready"},
    {"设备未就绪", "not ready"},
    {"设备处于工作模式", "in working mode"},
    {"设备处于异常模式", "in abnormal mode"},
    {"设备处于配置模式", "in configuration mode"},
    {"连接设备应答超时", "no reply to connect in time"},
    {"查询运行参数应答超时", "no reply to read-run in time"},
    {"查询网络参数应答超时", "no reply to read-net in time"},
    {"下载运行参数应答超时", "no reply to write-run in time"},
    {"下载网络参数应答超时", "no reply to write-net in time"},
    {"未知错误超时", "no reply in time"},
    {"召唤运行参数失败", "the terminal could not give its running parameters"},
    {"召唤网络参数失败", "the terminal could not give its network parameters"},
    {"运行参数下载失败", "the terminal refused the running parameters"},
    {"网络参数下载失败", "the terminal refused the network parameters"},
    {"设备正在复位请稍后。。。", "the terminal is restarting"},
    {"设备复位", "the terminal restarted"},
};

// `ports`.
inline constexpr Message kPortsHeader{"串口\t设备\tby-id 名称\tUSB\t状态", "PORT\tDEVICE\tBY-ID\tUSB\tSTATE"};
inline constexpr Message kNoPorts{"（没有串口）", "(no serial ports)"};

// `station`.
inline constexpr Message kStationUnavailable{"station：Windows 版不提供（此版本未带 SQLite 和 PostgreSQL）",
                                             "station: not available on Windows (this build has no SQLite or "
                                             "PostgreSQL)"};
inline constexpr Message kAddressInStation{
    "{1}：running.address：工位会给每台终端分配各自的地址，配置文件中不能含有终端地址",
    "{1}: running.address: the station gives each terminal an address of its own, so the profile must not "
    "hold one"};
inline constexpr Message kOneAddressSource{"请给出 --addresses 或 --address-table 之一",
                                           "give one of --addresses and --address-table"};
inline constexpr Message kBadRange{
    "--addresses {1}：应为 FIRST-LAST，各为八位十六进制数字，FIRST 不大于 LAST",
    "--addresses {1}: give FIRST-LAST, eight hexadecimal digits each, FIRST not "
    "above LAST"};
inline constexpr Message kTableUnreadable{"--address-table {1}：无法读取",
                                          "--address-table {1}: cannot read it"};
inline constexpr Message kTableTooLarge{"--address-table {1}：{2} 字节；地址表最多 16 MiB",
                                        "--address-table {1}: {2} bytes; an address table is at most 16 MiB"};
inline constexpr Message kTableProblem{"--address-table {1}：{2}", "--address-table {1}: {2}"};
inline constexpr Message kTableHeader{"第一行须为 usb_serial,address 或 port,address",
                                      "the first row must be usb_serial,address or port,address"};
inline constexpr Message kTableBadRow{"第 {1} 行：应为 名称,八位十六进制地址",
                                      "line {1}: give a name and an address of eight hexadecimal digits"};
inline constexpr Message kTableBadQuotes{
    "第 {1} 行：引号不成对，或右引号后还有文字",
    "line {1}: a quote that does not close, or text after a closing quote"};
inline constexpr Message kTableAddressTwice{"第 {1} 行：地址 {2} 已在第 {3} 行出现",
                                            "line {1}: the address {2} is also on line {3}"};
inline constexpr Message kTableKeyTwice{"第 {1} 行：{2} 已在第 {3} 行出现",
                                        "line {1}: {2} is also on line {3}"};
inline constexpr Message kStationReportExtension{"--report {1}：文件名须以 .csv 或 .jsonl 结尾",
                                                 "--report {1}: the name must end in .csv or .jsonl"};
inline constexpr Message kNoTableAddress{"地址表中没有这台终端的地址",
                                         "no address for this terminal in the table"};
inline constexpr Message kAddressUsed{"地址已被使用", "address already used"};
inline constexpr Message kAddressInUse{"地址正被另一个串口使用", "address in use by another port"};
inline constexpr Message kRangeUsedUp{"地址范围已用完", "no address left in the range"};
inline constexpr Message kInDoubtAtStart{
    "存疑地址 {1}（串口 {2}，USB 序列号 {3}，工位 {4}）：终端可能已持有它；核实后用 quorvane-cli journal {5} "
    "--release-in-doubt {1} 释放",
    "in doubt: {1} (port {2}, USB serial {3}, station {4}): a terminal may hold it; once checked, release it "
    "with "
    "quorvane-cli journal {5} --release-in-doubt {1}"};
inline constexpr Message kWatching{"工位 {1}：正在等待 {2} 中的终端（按 Ctrl+C 结束）",
                                   "station {1}: waiting for terminals in {2} (Ctrl+C ends)"};
inline constexpr Message kWatchingComNames{"工位 {1}：正在等待 COM 端口上的终端（按 Ctrl+C 结束）",
                                           "station {1}: waiting for terminals on COM ports (Ctrl+C ends)"};
inline constexpr Message kWatchIsForLinux{"--watch 仅用于 Linux：Windows 上工位监视系统定义的 COM 端口",
                                          "--watch is for Linux: on Windows the station watches the COM "
                                          "names the system defines"};
inline constexpr Message kCannotWatch{"无法监视 {1}：{2}", "cannot watch {1}: {2}"};
inline constexpr Message kTerminalLine{"{1}  {2}  {3}  {4}  {5} 秒", "{1}  {2}  {3}  {4}  {5} s"};
inline constexpr Message kTally{"完成 {1}，失败 {2}，存疑 {3}", "done {1}, failed {2}, in doubt {3}"};
inline constexpr Message kLeftInDoubt{"{1}：终端可能持有地址 {2}（{3}）",
                                      "{1}: the terminal may hold the address {2} ({3})"};
inline constexpr Message kUnpluggedBefore{"在 {1} 之前终端被拔下", "unplugged before {1}"};
inline constexpr Message kReportFailed{"无法写入报告 {1}：{2}", "cannot write the report {1}: {2}"};
inline constexpr Message kNotSerialPort{"{1}：不是串口，不予处理", "{1}: not a serial port, left alone"};
inline constexpr Message kNoResources{"系统资源不足，无法处理这台终端：{1}",
                                      "the system has no room to work on this terminal: {1}"};
// {2} says where: a step word (reserve, stored, verified, give-back, row, connection) and its port
// or address.
inline constexpr Message kJournalFailed{"日志 {1} 在 {2} 出错：{3}；不再接新的终端",
                                        "the journal {1} failed at {2}: {3}; no new terminal is taken"};
inline constexpr Message kJournalLost{
    "与日志 {1} 的连接已断开：恢复之前不接新的终端",
    "the connection to the journal {1} was lost: no new terminal until it is back"};
inline constexpr Message kJournalBack{"与日志 {1} 的连接已恢复", "the connection to the journal {1} is back"};

// `journal`.
inline constexpr Message kJournalUnavailable{
    "journal：Windows 版不提供（此版本未带 SQLite 和 PostgreSQL）",
    "journal: not available on Windows (this build has no SQLite or PostgreSQL)"};
inline constexpr Message kJournalOpen{"无法打开日志：{1}", "cannot open the journal: {1}"};
inline constexpr Message kJournalPassword{
    "连接字符串中含有密码，任何进程列表都会显示它：请改用 PGPASSWORD 或 ~/.pgpass 提供",
    "the connection string holds a password, which every process list would show: give it in PGPASSWORD or "
    "~/.pgpass instead"};
inline constexpr Message kJournalHeld{
    "日志 {1} 正被运行中的工位占用：SQLite 日志同一时间只供一个工位使用（共用地址范围的工位请共用 PostgreSQL "
    "日志）",
    "the journal {1} is held by a running station: an SQLite journal serves one station at a time (stations "
    "that share a range share a PostgreSQL journal)"};
inline constexpr Message kJournalSameId{"标识为 {1} 的工位已在使用这个日志",
                                        "a station with the id {1} already runs on this journal"};
inline constexpr Message kJournalQuery{"日志出错：{1}", "journal error: {1}"};
inline constexpr Message kJournalGone{
    "与日志的连接已断开，且无法恢复：{1}",
    "the connection to the journal was lost and could not be won back: {1}"};
inline constexpr Message kNotAJournal{"{1} 不是工位日志（其中没有 addresses 和 runs 表）",
                                      "{1} is not a station journal (it has no addresses and runs tables)"};
inline constexpr Message kReleaseWaiting{
    "释放前等待 {1} 秒，以便仅仅断开了连接的工位表明它仍在运行",
    "waiting {1} s before releasing, so that a station which only lost its connection can show it still "
    "runs"};
inline constexpr Message kNotAnAddress{"不是地址（应为八位十六进制数字）：{1}",
                                       "not an address (eight hexadecimal digits): {1}"};
inline constexpr Message kReleased{"已释放 {1}", "released {1}"};
inline constexpr Message kReleaseUnknown{"{1}：未释放：日志中没有这个地址",
                                         "{1}: not released: the journal does not hold it"};
inline constexpr Message kReleaseNotReserved{"{1}：未释放：状态为 {2}，已有终端持有它",
                                             "{1}: not released: it is {2}, so a terminal holds it"};
inline constexpr Message kReleaseStationAlive{"{1}：未释放：其工位 {2} 仍在运行",
                                              "{1}: not released: its station {2} is still running"};
inline constexpr Message kListAddresses{"地址", "addresses"};
inline constexpr Message kListRuns{"记录", "runs"};
inline constexpr Message kListInDoubt{"存疑", "in doubt"};

}  // namespace msg

}  // namespace cli
