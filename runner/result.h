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

struct TerminalResult {
    std::string port;     // as given on the command line
    std::string device;   // the device it was opened as
    std::string address;  // as read before writing; empty when not read
    // verified | written | unchanged | differs | refused | timeout | port_error | not_ready | interrupted
    std::string result;
    int exitCode = kExitDone;
    std::vector<std::string> changed;   // dotted keys written
    std::vector<std::string> differed;  // dotted keys that read back otherwise
    double seconds = 0;
    std::string step;  // the step reached: open, connect, read-run, ..., done (see ReportStep)
    // Not in the report, whose columns are fixed; the operator's summary shows it.
    std::string message;  // why it failed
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

// The report's word for a step reached: waiting, open, connect, read, write-run, write-net,
// verify, work-mode or done.
std::string ReportStep(const std::string& step);

// The terminal stored some of what was sent but did not end well: it needs writing again.
bool HalfConfigured(const TerminalResult& result);

}  // namespace cli
