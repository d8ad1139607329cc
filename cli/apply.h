#pragma once
// `apply`: every terminal in this process, a link each, at most `jobs` at once, with progress and
// each terminal's differences as they come; then the report.

#include <string>
#include <vector>

#include "params/profile.h"
#include "runner/result.h"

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

// The results in the order of the ports; every port gets one. The first Ctrl+C starts no further
// terminal and lets each running one finish its exchange; the second abandons the waits at once.
std::vector<TerminalResult> ApplyToAll(const ApplyOptions& options, const profile::Profile& profile);

}  // namespace cli
