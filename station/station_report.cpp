/*
 * Appends the station's report rows. Open opens each target once for appending and writes a CSV
 * header only into an empty file. Append then writes each ended terminal's row to every target in
 * its own format and syncs it to disk before returning. The destructor closes every file that Open
 * opened, including those opened before a failure.
 */
#include "station/station_report.h"

#include <cerrno>
#include <cstring>

#include "messages/messages.h"
#include "station/station_system.h"

namespace cli {

namespace {

// True only when every byte was written and the file was then flushed and synced; a short write
// skips the sync.
bool Write(std::FILE* file, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() && SyncFile(file);
}

}  // namespace

std::string StationReportFormatOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a folder name, so "runs.v2/report" has no extension
    // and gives empty.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        // Lowers ASCII letters only, so "Out.CSV" gives "csv".
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return extension == "csv" || extension == "jsonl" ? extension : std::string();
}

TerminalRow RowOf(const StationRow& row) {
    TerminalRow out = RowOf(row.result);
    out.usbSerial = row.usbSerial;
    out.started = row.started;
    out.station = row.station;
    return out;
}

std::string StationCsvHeader() {
    return CsvHeader(kStationReportColumns) + "\n";
}

std::string StationCsvRow(const StationRow& row) {
    return CsvLine(RowOf(row), kStationReportColumns) + "\n";
}

std::string StationJsonLine(const StationRow& row) {
    return JsonObject(RowOf(row), kStationReportColumns) + "\n";
}

StationReports::~StationReports() {
    for (const Report& r : m_reports) {
        std::fclose(r.file);
    }
}

bool StationReports::Open(const std::vector<OutputTarget>& targets, std::string& problem) {
    for (const OutputTarget& target : targets) {
        std::FILE* file = std::fopen(target.file.c_str(), "ab");
        if (file == nullptr) {
            problem = Say(msg::kReportFailed, {target.given, std::strerror(errno)});
            return false;
        }
        m_reports.push_back({target.given, file, StationReportFormatOf(target.given) == "csv"});
        // Append mode leaves the starting position to the library, so the seek to the end is what
        // lets ftell report an empty file and the header go only there.
        if (m_reports.back().csv && std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) == 0 &&
            !Write(file, StationCsvHeader())) {
            problem = Say(msg::kReportFailed, {target.given, std::strerror(errno)});
            return false;
        }
    }
    return true;
}

bool StationReports::Append(const StationRow& row, std::string& problem) {
    bool good = true;
    // Writing goes on to the other reports after a failure; `problem` then names the last report
    // that failed.
    for (const Report& r : m_reports) {
        if (!Write(r.file, r.csv ? StationCsvRow(row) : StationJsonLine(row))) {
            problem = Say(msg::kReportFailed, {r.given, std::strerror(errno)});
            good = false;
        }
    }
    return good;
}

}  // namespace cli
