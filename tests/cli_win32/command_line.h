#pragma once
// Building a Windows command line: one string that the started program's C runtime (and
// CommandLineToArgvW) splits back into exactly the arguments given.

#include <string>
#include <vector>

namespace cli {

// One argument, quoted when it holds blanks or quotes or is empty; backslashes are doubled only
// where a quote follows them, as the parser expects.
std::wstring QuoteArgument(const std::wstring& arg);

// `program` (a path, which cannot hold quotes, so it is only enclosed in them), then the UTF-8
// arguments.
std::wstring CommandLine(const std::wstring& program, const std::vector<std::string>& args);

}  // namespace cli
