#pragma once
// The station's reports: a row appended per terminal as it ends, `.csv` (a header, then rows) or
// `.jsonl` (one JSON object a line), each flushed and synced before the terminal's result is
// shown, so a power cut never loses a row the operator saw. The columns are the batch report's,
// then usb_serial, started and station.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "runner/output_paths.h"
#include "runner/result.h"
#include "runner/row.h"

namespace cli {

struct StationRow {
    TerminalResult result;  // its address: the one the station gave, empty when none
    std::string usbSerial;
    std::string started;  // ISO time
    std::string station;
};

// The row as the report and the journal keep it.
TerminalRow RowOf(const StationRow& row);

// "csv" or "jsonl" by the file's extension, in any letter case; empty for any other.
std::string StationReportFormatOf(const std::string& path);

std::string StationCsvHeader();
std::string StationCsvRow(const StationRow& row);
std::string StationJsonLine(const StationRow& row);

class StationReports {
public:
    StationReports() = default;
    ~StationReports();
    StationReports(const StationReports&) = delete;
    StationReports& operator=(const StationReports&) = delete;

    // Opens each target for appending; a new or empty CSV file gets its header. False with
    // `problem` naming the file.
    bool Open(const std::vector<OutputTarget>& targets, std::string& problem);
    // Appends the row to every report, flushed and synced. False with `problem` naming the file.
    bool Append(const StationRow& row, std::string& problem);

private:
    struct Report {
        std::string given;
        std::FILE* file;
        bool csv;
    };
    std::vector<Report> m_reports;
};

}  // namespace cli
