// The report formats and the JSON line a child hands its parent.
#include <gtest/gtest.h>

#include "cli/commands.h"
#include "messages/messages.h"
#include "messages/printable_text.h"
#include "runner/differences.h"
#include "runner/port_names.h"
#include "runner/result.h"

namespace {

// Each field is chosen to stress a format: the device holds a comma and double quotes, which CSV
// must quote and double and JSON must escape; the message holds CR LF, a tab, quotes and a 0x01
// byte; 2.345 seconds shows as 2.3 in both reports.
cli::TerminalResult Sample() {
    cli::TerminalResult r;
    r.port = "COM3";
    r.device = "/dev/serial/by-id/usb-FTDI,\"x\"";
    r.address = "abcdef01";
    r.result = cli::Result::Differs;
    r.changed = {"running.temperature.upper", "network.ssid"};
    r.differed = {"running.temperature.upper"};
    r.seconds = 2.345;
    r.step = cli::Step::Done;
    r.message = "line one\r\nline \"two\"\t\x01";
    return r;
}

// One object per result in a fixed key order; exit_code comes from the result (differs gives 1),
// and the message does not appear. An empty list still gives a valid array.
TEST(Report, JsonRowsHoldTheColumnsInOrder) {
    EXPECT_EQ(cli::ReportJson({Sample()}),
              "[\n {\"port\": \"COM3\", \"device\": \"/dev/serial/by-id/usb-FTDI,\\\"x\\\"\", \"address\": "
              "\"abcdef01\", \"result\": \"differs\", \"exit_code\": 1, \"changed\": "
              "[\"running.temperature.upper\", "
              "\"network.ssid\"], \"differed\": [\"running.temperature.upper\"], \"seconds\": 2.3, \"step\": "
              "\"done\"}\n]\n");
    EXPECT_EQ(cli::ReportJson({}), "[]\n");
}

// The header comes even for one row; the device is wrapped in quotes with each inner quote
// doubled, and the key lists are joined with semicolons.
TEST(Report, CsvHasAHeaderQuotesWhatNeedsItAndJoinsKeysWithSemicolons) {
    EXPECT_EQ(cli::ReportCsv({Sample()}),
              "port,device,address,result,exit_code,changed,differed,seconds,step\n"
              "COM3,\"/dev/serial/by-id/usb-FTDI,\"\"x\"\"\",abcdef01,differs,1,"
              "running.temperature.upper;network.ssid,running.temperature.upper,2.3,done\n");
}

// A spreadsheet runs a cell that starts with =, +, -, @, a tab or a CR as a formula: such a field gets
// a leading apostrophe, in every CSV the tools write; JSON keeps the value as it is.
TEST(Report, CsvFieldsThatASpreadsheetWouldRunBecomeText) {
    // Only the first character counts, so "a=b" stays as it is. A guarded field that also holds
    // quotes or a CR gets the apostrophe and then CSV quoting; a leading tab gets only the
    // apostrophe. An empty field stays empty.
    const std::pair<std::string, std::string> cases[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-1+2", "'-1+2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tcmd", "'\tcmd"},
        {"\rcmd", "\"'\rcmd\""},
        {"a=b", "a=b"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"", ""},
    };
    for (const auto& [field, csv] : cases) {
        EXPECT_EQ(cli::CsvField(field), csv) << field;
    }
    cli::TerminalResult r = Sample();
    r.port = "=cmd|' /C calc'!A0";
    // ReportCsv of an empty list is just the header, so the row starts right after it.
    EXPECT_EQ(cli::ReportCsv({r}).substr(cli::ReportCsv({}).size(), 20), "'=cmd|' /C calc'!A0,");
    EXPECT_EQ(cli::ReportJson({r}).substr(0, 34), "[\n {\"port\": \"=cmd|' /C calc'!A0\", ");
}

// What a screen, a log line or a listing shows of an outside name: its control characters and
// stray bytes as \xNN, its text as it is.
TEST(PrintableText, ControlCharactersAndStrayBytesAreShownEscaped) {
    // Control bytes, including ESC, BEL, tab, CR, LF, DEL and an embedded NUL, show as lowercase
    // \xNN. Byte runs that are not well-formed UTF-8 are escaped byte by byte, a sequence cut
    // short as well, while well-formed multibyte text and backslashes pass unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"usb-Evil\x1b]0;pwned\x07\x1b[2J", "usb-Evil\\x1b]0;pwned\\x07\\x1b[2J"},
        {"a\tb\r\nc\x7f", "a\\x09b\\x0d\\x0ac\\x7f"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\xC2\x9B"
         "2J",
         "\\xc2\\x9b2J"},  // C1 CSI
        {"\x9B"
         "2J",
         "\\x9b2J"},  // the same as a lone byte
        {"\xC0\x80\xED\xA0\x80\xF4\x90\x80\x80", "\\xc0\\x80\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80"},
        {"\xE5\xAE\x9E\xE9\xAA\x8C\xC2\xA0\xF0\x9F\x98\x80",
         "\xE5\xAE\x9E\xE9\xAA\x8C\xC2\xA0\xF0\x9F\x98\x80"},
        {"C:\\ports\\COM3", "C:\\ports\\COM3"},
        {"\xE5\xAE", "\\xe5\\xae"},
    };
    for (const auto& [outside, shown] : cases) {
        EXPECT_EQ(cli::PrintableText(outside), shown) << shown;
    }
}

// Only the extension of the last path component counts, in any letter case; any other name, or an
// extension on a folder, gives an empty string.
TEST(Report, TheExtensionChoosesTheFormat) {
    EXPECT_EQ(cli::ReportFormatOf("out/batch.json"), "json");
    EXPECT_EQ(cli::ReportFormatOf("batch.csv"), "csv");
    EXPECT_EQ(cli::ReportFormatOf("batch.txt"), "");
    EXPECT_EQ(cli::ReportFormatOf("dir.json/batch"), "");
    EXPECT_EQ(cli::ReportFormatOf("batch"), "");
    EXPECT_EQ(cli::ReportFormatOf("R.JSON"), "json");
    EXPECT_EQ(cli::ReportFormatOf("out/Batch.Csv"), "csv");
}

// Scripts read these words and codes: each result's and each step's, as they stand.
TEST(Report, ResultsAndStepsKeepTheirWordsAndExitCodes) {
    using cli::Result;
    // DryRunDiffers shares the word "differs" with Differs but exits 0, so a script tells them
    // apart only by the exit code.
    const struct {
        Result result;
        const char* word;
        int exitCode;
    } results[] = {
        {Result::Verified, "verified", 0},         {Result::Written, "written", 0},
        {Result::Unchanged, "unchanged", 0},       {Result::Differs, "differs", 1},
        {Result::Refused, "refused", 1},           {Result::Timeout, "timeout", 4},
        {Result::PortError, "port_error", 3},      {Result::NotReady, "not_ready", 5},
        {Result::Interrupted, "interrupted", 130}, {Result::DryRunDiffers, "differs", 0},
    };
    for (const auto& c : results) {
        EXPECT_STREQ(cli::WordOf(c.result), c.word);
        EXPECT_EQ(cli::ExitCodeOf(c.result), c.exitCode) << c.word;
    }
    using cli::Step;
    // Both read steps report as "read" and both verify steps as "verify"; every other step reports
    // under its own name.
    const struct {
        Step step;
        const char* name;
        const char* reportWord;
    } steps[] = {
        {Step::Waiting, "waiting", "waiting"},
        {Step::Open, "open", "open"},
        {Step::Connect, "connect", "connect"},
        {Step::ReadRun, "read-run", "read"},
        {Step::ReadNet, "read-net", "read"},
        {Step::WriteRun, "write-run", "write-run"},
        {Step::WriteNet, "write-net", "write-net"},
        {Step::VerifyRun, "verify-run", "verify"},
        {Step::VerifyNet, "verify-net", "verify"},
        {Step::WorkMode, "work-mode", "work-mode"},
        {Step::Done, "done", "done"},
    };
    for (const auto& c : steps) {
        EXPECT_STREQ(cli::NameOf(c.step), c.name);
        EXPECT_STREQ(cli::ReportWordOf(c.step), c.reportWord) << c.name;
    }
}

// Across these rows, half-configured holds only when something was stored and the result is
// Refused, Timeout, Interrupted or Differs; an interrupted run that stored nothing is not.
TEST(Report, ATerminalThatStoredSomethingButDidNotEndWellIsHalfConfigured) {
    using cli::Result;
    const struct {
        Result result;
        bool changed;
        bool half;
    } cases[] = {
        {Result::Verified, true, false},   {Result::Written, true, false},
        {Result::Unchanged, false, false}, {Result::Refused, true, true},
        {Result::Timeout, true, true},     {Result::Interrupted, true, true},
        {Result::Differs, true, true},     {Result::Interrupted, false, false},
        {Result::PortError, false, false},
    };
    for (const auto& c : cases) {
        cli::TerminalResult r = Sample();
        r.result = c.result;
        r.changed =
            c.changed ? std::vector<std::string>{"running.login_interval"} : std::vector<std::string>{};
        EXPECT_EQ(cli::HalfConfigured(r), c.half) << cli::WordOf(c.result) << " " << c.changed;
    }
}

// A terminal that acknowledged a set and then failed needs writing again: the summary says so by
// port, and says nothing of the others.
TEST(Report, TheSummaryNamesEveryHalfConfiguredPort) {
    // The language is process-wide state, so it is set here for the English phrases below to
    // match.
    cli::SetLanguage(cli::Language::English);
    // Four copies of Sample differing only in port and result, all stopped at write-net with
    // Sample's changed keys.
    std::vector<cli::TerminalResult> results(4, Sample());
    const char* ports[] = {"COM3", "COM4", "COM5", "COM6"};
    const cli::Result outcomes[] = {cli::Result::Verified, cli::Result::Refused, cli::Result::Interrupted,
                                    cli::Result::Timeout};
    for (size_t i = 0; i < results.size(); ++i) {
        results[i].port = ports[i];
        results[i].result = outcomes[i];
        results[i].step = cli::Step::WriteNet;
    }
    // COM6 timed out with nothing stored, so it gets an ordinary row (port, device, address,
    // result word, exit code, step, message with CR LF turned into "; ") and no half-configured
    // line.
    results[3].changed.clear();
    const std::string summary = cli::ApplySummary(results);
    // The line lists the stored keys joined by commas and then the result word.
    EXPECT_NE(summary.find("COM4: left half-configured (stored running.temperature.upper, network.ssid, "
                           "result refused)"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("COM5: left half-configured"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("COM3: left"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("COM6: left"), std::string::npos) << summary;
    EXPECT_NE(
        summary.find("COM6  /dev/serial/by-id/usb-FTDI,\"x\"  abcdef01  timeout  4  at write-net: line one; "
                     "line \"two\""),
        std::string::npos)
        << summary;
}

// LC_ALL is checked first, then LC_MESSAGES, then LANG; null and empty both count as unset. A zh
// value gives Chinese; anything else, "C" or a lone "z" included, gives English, as does nothing
// set at all.
TEST(Language, TheFirstSetVariableDecides) {
    using cli::Language;
    const struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        Language want;
    } cases[] = {
        {nullptr, nullptr, nullptr, Language::English},
        {nullptr, nullptr, "zh_CN.UTF-8", Language::Chinese},
        {nullptr, nullptr, "C.UTF-8", Language::English},
        {"", "", "zh_TW", Language::Chinese},
        {"C", nullptr, "zh_CN.UTF-8", Language::English},
        {nullptr, "zh_CN.GB18030", "en_US.UTF-8", Language::Chinese},
        {"en_GB", "zh_CN", "zh_CN", Language::English},
        {nullptr, nullptr, "z", Language::English},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::LanguageOfLocaleVariables(c.lcAll, c.lcMessages, c.lang), c.want)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

// The link's status texts come as sentences on lines of their own, some with trailing blanks.
TEST(Language, LinkTextsBecomeOneCleanLineInTheRunsLanguage) {
    // Three status sentences on CR LF lines, the middle one with a trailing blank.
    const std::string status = "设备已连接\r\n设备未就绪 \r\n设备处于配置模式";
    cli::SetLanguage(cli::Language::English);
    // Each sentence is translated, trimmed and joined with "; "; a text it does not recognise, as
    // in the third call, passes unchanged.
    EXPECT_EQ(cli::LinkText(status), "the terminal is connected; not ready; in configuration mode");
    EXPECT_EQ(cli::LinkText("查询网络参数应答超时\r\n"), "no reply to read-net in time");
    EXPECT_EQ(cli::LinkText("reply too short (3 of 36 bytes)"), "reply too short (3 of 36 bytes)");
    cli::SetLanguage(cli::Language::Chinese);
    // A Chinese run keeps the sentences and only trims and joins them.
    EXPECT_EQ(cli::LinkText(status), "设备已连接; 设备未就绪; 设备处于配置模式");
}

// Blanks and control characters in texts are seen in a difference line, quoted as a profile holds them.
TEST(Language, DifferenceLinesQuoteTextsAndSpeakTheRunsLanguage) {
    cli::SetLanguage(cli::Language::English);
    EXPECT_EQ(cli::DifferenceLine({"network.ssid", "目标路由器SSID", "lab", " lab\t\x01"}),
              "network.ssid (router SSID): \"lab\" -> \" lab\\t\\u0001\"");
    EXPECT_EQ(cli::DifferenceLine({"network.ip_mode", "IP获取方式", "静态IP", "动态获取IP"}),
              "network.ip_mode (IP mode): static -> dhcp");
    EXPECT_EQ(cli::DifferenceLine({"running.alarms.humidity_upper", "x", "否", "是"}),
              "running.alarms.humidity_upper (humidity upper alarm): no -> yes");
    cli::SetLanguage(cli::Language::Chinese);
    // A Chinese run keeps the terminal's label, and numbers stay unquoted.
    EXPECT_EQ(cli::DifferenceLine({"running.temperature.upper", "温度上限", "40.0", "25.5"}),
              "running.temperature.upper (温度上限): 40.0 -> 25.5");
}

TEST(Ports, NamesMapAsTheConsoleMapsThem) {
    // The variable changes the environment for the whole process, so it is removed again at the
    // end.
    setenv("QUORVANE_COM4", "/dev/ttyTEST4", 1);
    // The COM name is matched in any letter case, so "com4" reaches the same device.
    EXPECT_EQ(cli::DeviceOfPort("COM4"), "/dev/ttyTEST4");
    EXPECT_EQ(cli::DeviceOfPort("com4"), "/dev/ttyTEST4");
    // The number follows COM in any case; 256 or a non-number gives 0, meaning not a COM name.
    EXPECT_EQ(cli::ComNumberOf("Com12"), 12u);
    EXPECT_EQ(cli::ComNumberOf("COM256"), 0u);
    EXPECT_EQ(cli::ComNumberOf("COMx"), 0u);
    // A /dev path passes as it is, while a bare name is looked up under /dev/serial/by-id.
    EXPECT_EQ(cli::DeviceOfPort("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(cli::DeviceOfPort("usb-FTDI_FT232R-if00-port0"),
              "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
    unsetenv("QUORVANE_COM4");
}

}  // namespace
