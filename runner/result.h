#pragma once
// One terminal's outcome: what the report shows, and the exit codes of the command line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

inline constexpr int kExitDone = 0;      // verified, written, or nothing to change
inline constexpr int kExitDiffers = 1;   // verification found a difference, or a download was refused
inline constexpr int kExitUsage = 2;     // usage or profile error; nothing sent
inline constexpr int kExitPort = 3;      // the port could not be opened
inline constexpr int kExitTimeout = 4;   // no reply in time
inline constexpr int kExitNotReady = 5;  // not ready, or not in configuration mode
inline constexpr int kExitJournal = 6;   // station: the journal failed; no new terminal was taken
inline constexpr int kExitInterrupted = 130;

// How a terminal's job ended. Each result has one word (the reports', the journal's, the
// scripts') and one exit code: kResults below. A dry run that found differences says "differs"
// too, but it sent nothing and the profile is good, so it succeeded.
enum class Result {
    Verified,
    Written,
    Unchanged,
    Differs,
    Refused,
    Timeout,
    PortError,
    NotReady,
    Interrupted,
    DryRunDiffers
};

struct ResultFacts {
    Result result;
    const char* word;
    int exitCode;
};
inline constexpr ResultFacts kResults[] = {
    {Result::Verified, "verified", kExitDone},
    {Result::Written, "written", kExitDone},
    {Result::Unchanged, "unchanged", kExitDone},
    {Result::Differs, "differs", kExitDiffers},
    {Result::Refused, "refused", kExitDiffers},
    {Result::Timeout, "timeout", kExitTimeout},
    {Result::PortError, "port_error", kExitPort},
    {Result::NotReady, "not_ready", kExitNotReady},
    {Result::Interrupted, "interrupted", kExitInterrupted},
    {Result::DryRunDiffers, "differs", kExitDone},
};

const char* WordOf(Result result);
int ExitCodeOf(Result result);

// The steps of a job in their order. The job names each as it goes (progress, "interrupted
// before read-run"); the reports give one word for the steps they do not tell apart.
enum class Step {
    Waiting,
    Open,
    Connect,
    ReadRun,
    ReadNet,
    WriteRun,
    WriteNet,
    VerifyRun,
    VerifyNet,
    WorkMode,
    Done
};

struct StepFacts {
    Step step;
    const char* name;
    const char* reportWord;
};
inline constexpr StepFacts kSteps[] = {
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

const char* NameOf(Step step);
const char* ReportWordOf(Step step);

struct TerminalResult {
    std::string port;                     // as given on the command line
    std::string device;                   // the device it was opened as
    std::string address;                  // as read before writing; empty when not read
    Result result = Result::Interrupted;  // a job that never ran was interrupted before it began
    std::vector<std::string> changed;     // dotted keys written
    std::vector<std::string> differed;    // dotted keys that read back otherwise
    double seconds = 0;
    Step step = Step::Waiting;  // the step reached
    // Not in the report, whose columns are fixed; the operator's summary shows it.
    std::string message;  // why it failed

    int ExitCode() const { return ExitCodeOf(result); }
};

// The report: rows in the order given, the step last. JSON is an array of objects; CSV has a header
// row and joins the key lists with ';'.
std::string ReportJson(const std::vector<TerminalResult>& results);
std::string ReportCsv(const std::vector<TerminalResult>& results);

// A field of any CSV the tools write: a leading apostrophe when it starts with =, +, -, @, a tab or a
// carriage return (so a spreadsheet takes it as text, not as a formula); then quoted, with its
// quotes doubled, only when it holds a comma, a quote or a line break. JSON keeps values as they are.
std::string CsvField(const std::string& text);
// Seconds with one decimal, as the reports give them.
std::string OneDecimal(double seconds);

// "json" or "csv" by the file's extension, in any letter case; empty for any other.
std::string ReportFormatOf(const std::string& path);

// The terminal stored some of what was sent but did not end well: it needs writing again.
bool HalfConfigured(const TerminalResult& result);

}  // namespace cli
