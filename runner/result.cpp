/*
 * Looks words and exit codes up in the kResults and kSteps tables, which a compile-time check
 * keeps in enum order. Builds the JSON and CSV reports from one TerminalRow per result, using the
 * field quoting that every CSV the tools write shares.
 */
#include "runner/result.h"

#include <cstdio>
#include <iterator>
#include <string_view>

#include "runner/row.h"

namespace cli {

namespace {

// The report's rows, each a line.
std::string Lines(const std::vector<TerminalResult>& results, bool json) {
    std::string out;
    for (size_t i = 0; i < results.size(); ++i) {
        const TerminalRow row = RowOf(results[i]);
        // JSON objects each start on a new line indented by one space, joined by commas, so
        // ReportJson only adds the brackets; each CSV row ends in its own newline after the
        // header.
        out += json ? (i > 0 ? ",\n " : "\n ") + JsonObject(row, kReportColumns)
                    : CsvLine(row, kReportColumns) + "\n";
    }
    return out;
}

// Each table is looked up by the enum's value.
constexpr bool InOrder() {
    for (size_t i = 0; i < std::size(kResults); ++i) {
        if (static_cast<size_t>(kResults[i].result) != i) {
            return false;
        }
    }
    for (size_t i = 0; i < std::size(kSteps); ++i) {
        if (static_cast<size_t>(kSteps[i].step) != i) {
            return false;
        }
    }
    return true;
}
// A table out of enum order fails the build rather than giving a terminal the wrong word or exit
// code.
static_assert(InOrder());

}  // namespace

const char* WordOf(Result result) {
    return kResults[static_cast<size_t>(result)].word;
}

int ExitCodeOf(Result result) {
    return kResults[static_cast<size_t>(result)].exitCode;
}

const char* NameOf(Step step) {
    return kSteps[static_cast<size_t>(step)].name;
}

const char* ReportWordOf(Step step) {
    return kSteps[static_cast<size_t>(step)].reportWord;
}

std::string OneDecimal(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

std::string CsvField(const std::string& text) {
    // A spreadsheet runs a cell that starts with one of these as a formula (=HYPERLINK(...) from a
    // device's name); a leading apostrophe makes it text, as spreadsheet-injection guidance says.
    const bool formula =
        !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
    const std::string field = formula ? "'" + text : text;
    // For example, =SUM(A1) becomes '=SUM(A1) and stays unquoted, while a,"b" becomes "a,""b"""
    // with its quotes doubled.
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string out = "\"";
    for (char c : field) {
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return out + "\"";
}

std::string ReportJson(const std::vector<TerminalResult>& results) {
    // No results give "[]\n"; otherwise the closing bracket goes on its own line, as in "[\n
    // {...},\n {...}\n]\n".
    return "[" + Lines(results, true) + (results.empty() ? "]\n" : "\n]\n");
}

std::string ReportCsv(const std::vector<TerminalResult>& results) {
    return CsvHeader(kReportColumns) + "\n" + Lines(results, false);
}

std::string ReportFormatOf(const std::string& path) {
    auto dot = path.rfind('.');
    auto slash = path.find_last_of("/\\");
    // A dot inside a folder name is no extension: "out.d/report" gives empty, while
    // "out/Report.JSON" gives "json".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return extension == "json" || extension == "csv" ? extension : std::string();
}

bool HalfConfigured(const TerminalResult& r) {
    return !r.changed.empty() && r.ExitCode() != kExitDone;
}

}  // namespace cli
