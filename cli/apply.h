#pragma once
// `apply`: one child process per terminal (this program's hidden `terminal` command), at most
// `jobs` at once, each with a deadline, progress, differences and results collected as JSON lines on
// a pipe; then the report.

#include <string>
#include <vector>

#include "cli/result.h"

namespace cli {

struct ApplyOptions {
    std::string profileFile;
    std::vector<std::string> ports;
    unsigned jobs = 0;  // 0: all at once
    std::vector<std::string> reports;
    bool workMode = false;
    bool withAddress = false;
    bool dryRun = false;
    bool noVerify = false;
    unsigned timeoutMs = 10000;
    std::string traceFile;
    bool quiet = false;
};

// The results in the order of the ports; every port gets one.
std::vector<TerminalResult> ApplyToAll(const ApplyOptions& options);

// The arguments of the hidden command a child runs.
std::vector<std::string> ChildArguments(const ApplyOptions& options, const std::string& port);

}  // namespace cli
