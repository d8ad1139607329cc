#pragma once
// quorvane-cli run as a child, as scripts run it: arguments in, exit code, standard output and
// standard error out. Also a way to read what a simulated terminal stores, straight off its line.

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "link/frame.h"

namespace clitest {

// The reply timeout the runs pass: long enough for a loaded machine; the tests that time out on
// purpose shorten it.
inline const std::string kTimeout = "5000";

// The tool speaks its user's language; these environments pick the Chinese or the English texts.
inline const std::vector<std::string> kChinese = {"LC_ALL=", "LC_MESSAGES=", "LANG=zh_CN.UTF-8"};
inline const std::vector<std::string> kEnglish = {"LC_ALL=", "LC_MESSAGES=", "LANG=C.UTF-8"};

// A profile that sets one running value and leaves the rest as the terminal has them.
inline const char* const kPartial = "format = 1\n[running.temperature]\nupper = 25.5\n";

struct CliRun {
    int exitCode = -1;  // -1: still running at the deadline (then killed) or not started
    std::string out;
    std::string err;
};

// Runs quorvane-cli to its end (at most `deadline`) with `env` added to the environment.
CliRun RunCli(const std::vector<std::string>& args, std::chrono::seconds deadline = std::chrono::seconds(60),
              const std::vector<std::string>& env = {});

// As the user nobody, for what root's rights would hide (root writes into any folder).
CliRun RunCliAsNobody(const std::vector<std::string>& args, std::chrono::seconds deadline);

// Started in the background; Finish() collects it. `prefix`: a program that runs it (setpriv ...).
class CliChild {
public:
    explicit CliChild(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                      const std::vector<std::string>& prefix = {});
    ~CliChild();
    pid_t Pid() const { return m_pid; }
    // Standard error so far, without waiting.
    std::string ErrSoFar();
    // Standard output so far, without waiting; a long run calls it so that a full pipe never
    // stops the child.
    std::string OutSoFar();
    CliRun Finish(std::chrono::seconds deadline = std::chrono::seconds(60));

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_errText;
    std::string m_outText;
};

// The running parameters a terminal on `device` stores, read with a plain read request.
std::array<uint8_t, RUN_PAYLOAD_SIZE> StoredRun(const std::string& device);

// "3c 00 ..." for --run-payload.
std::string Hex(const uint8_t* bytes, size_t size);

std::string TempDir();
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

}  // namespace clitest
