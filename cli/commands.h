#pragma once
// The commands of quorvane-cli, each returning the process's exit code.

#include <string>
#include <vector>

#include "cli/apply.h"
#include "params/profile.h"

namespace cli {

struct Common {
    unsigned timeoutMs = 10000;
    std::string traceFile;
    bool quiet = false;
};

int RunPorts();
int RunRead(const std::string& port, const std::string& outFile, bool withPassword, bool withAddress,
            bool json, const Common& common);
int RunWrite(const std::string& port, const std::string& file, const std::string& address, bool dryRun,
             bool noVerify, const Common& common);
int RunWorkMode(const std::string& port, const Common& common);
int RunApply(ApplyOptions options);
// What apply prints when its terminals are done: a line per terminal, then one per terminal left
// half-configured.
std::string ApplySummary(const std::vector<TerminalResult>& results);
// The profile as one JSON object, nested as the file's tables.
std::string ProfileJson(const profile::Profile& p);

}  // namespace cli
