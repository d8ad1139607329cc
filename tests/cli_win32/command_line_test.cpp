// The tests start the tool with its arguments in one command line: whatever the arguments hold, the
// tool must split it back into exactly them.

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli_win32/command_line.h"
#include "window/win32_text.h"

namespace {

std::vector<std::string> SplitBack(const std::wstring& line) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::string> args;
    for (int i = 0; wide != nullptr && i < count; ++i) {
        args.push_back(win32_text::Narrow(wide[i]));
    }
    LocalFree(wide);
    return args;
}

TEST(CommandLine, EveryArgumentComesBackAsGiven) {
    const std::vector<std::string> args = {
        "apply",
        "C:\\配置 文件\\line.toml",    // blank and Chinese
        "",                            // empty
        "say \"hi\"",                  // quotes
        "C:\\dir\\",                   // trailing backslash, no blank: left as it is
        "C:\\my dir\\",                // trailing backslash inside quotes
        "\\\\server\\share\\x y\\\\",  // leading and doubled trailing backslashes
        "a\\\\\"b",                    // backslashes before a quote
        "tab\there",
        "--timeout",
        "5000",
    };
    const std::wstring program = L"C:\\Program Files\\Quorvane\\quorvane-cli.exe";
    const std::vector<std::string> back = SplitBack(cli::CommandLine(program, args));
    ASSERT_EQ(back.size(), args.size() + 1);
    EXPECT_EQ(back[0], win32_text::Narrow(program));
    for (size_t i = 0; i < args.size(); ++i) {
        EXPECT_EQ(back[i + 1], args[i]) << "argument " << i;
    }
}

}  // namespace
