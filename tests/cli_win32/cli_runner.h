#pragma once
// quorvane-cli.exe run as a child, as a script on Windows runs it: arguments in, exit code, standard
// output and standard error out (through files, so neither can fill up and stall the child).

#include <chrono>
#include <string>
#include <vector>

namespace clitest {

struct CliRun {
    int exitCode = -1;  // -1: still running at the deadline (then ended) or not started
    std::string out;    // UTF-8, line ends as "\n"
    std::string err;
};

CliRun RunCli(const std::vector<std::string>& args,
              std::chrono::seconds deadline = std::chrono::seconds(120));

// A fresh folder for one test, with a blank and Chinese in its name, so every path the tool is
// given has to survive quoting and the wide-character calls.
std::string MakeTestFolder(const std::string& tag);
void RemoveFolder(const std::string& folder);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

}  // namespace clitest
