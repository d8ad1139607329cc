#pragma once
// A terminal's row as the reports and the journal keep it, and its columns, each named once. The
// batch report, the station's report, the journal's listing and its runs table are each a list of
// these columns, so they spell and format a column alike.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "runner/result.h"

namespace cli {

struct TerminalRow {
    int64_t id = 0;       // the journal's
    std::string started;  // ISO time, UTC; the station's
    std::string station;  // the station's
    std::string port;
    std::string device;
    std::string usbSerial;  // the station's
    std::string address;
    std::string result;  // the result's word
    int exitCode = 0;
    std::vector<std::string> changed;
    std::vector<std::string> differed;
    double seconds = 0;
    std::string step;  // the step's report word
};

// The batch report's columns of a job's result.
TerminalRow RowOf(const TerminalResult& result);

enum class Column {
    Id,
    Started,
    Station,
    Port,
    Device,
    UsbSerial,
    Address,
    Result,
    ExitCode,
    Changed,
    Differed,
    Seconds,
    Step
};

// How a column's value is written: JSON quotes a text and lists keys as an array; CSV joins keys
// with ';'; the journal stores each in a column of its kind.
enum class ColumnKind { Text, Integer, Keys, Seconds };

struct ColumnFacts {
    Column column;
    const char* name;
    ColumnKind kind;
};
inline constexpr ColumnFacts kColumns[] = {
    {Column::Id, "id", ColumnKind::Integer},
    {Column::Started, "started", ColumnKind::Text},
    {Column::Station, "station", ColumnKind::Text},
    {Column::Port, "port", ColumnKind::Text},
    {Column::Device, "device", ColumnKind::Text},
    {Column::UsbSerial, "usb_serial", ColumnKind::Text},
    {Column::Address, "address", ColumnKind::Text},
    {Column::Result, "result", ColumnKind::Text},
    {Column::ExitCode, "exit_code", ColumnKind::Integer},
    {Column::Changed, "changed", ColumnKind::Keys},
    {Column::Differed, "differed", ColumnKind::Keys},
    {Column::Seconds, "seconds", ColumnKind::Seconds},
    {Column::Step, "step", ColumnKind::Text},
};

const ColumnFacts& FactsOf(Column column);

// The rows each writer keeps, in their fixed order: scripts on production lines read them.
inline constexpr Column kReportColumns[] = {Column::Port,     Column::Device,   Column::Address,
                                            Column::Result,   Column::ExitCode, Column::Changed,
                                            Column::Differed, Column::Seconds,  Column::Step};
inline constexpr Column kStationReportColumns[] = {
    Column::Port,     Column::Device,  Column::Address, Column::Result,    Column::ExitCode, Column::Changed,
    Column::Differed, Column::Seconds, Column::Step,    Column::UsbSerial, Column::Started,  Column::Station};
inline constexpr Column kRunsColumns[] = {
    Column::Id,        Column::Started, Column::Station, Column::Port,     Column::Device,
    Column::UsbSerial, Column::Address, Column::Result,  Column::ExitCode, Column::Changed,
    Column::Differed,  Column::Seconds, Column::Step};
// The journal's listing for people: what tells runs apart, on one line each.
inline constexpr Column kRunsListedColumns[] = {Column::Id,        Column::Started, Column::Port,
                                                Column::UsbSerial, Column::Address, Column::Result,
                                                Column::ExitCode,  Column::Seconds, Column::Step};

using Columns = std::span<const Column>;

// "{"port": "...", ...}" with the columns in order.
std::string JsonObject(const TerminalRow& row, Columns columns);
// The column names, comma-separated, without a line break.
std::string CsvHeader(Columns columns);
// The row's fields (CsvField), comma-separated, without a line break.
std::string CsvLine(const TerminalRow& row, Columns columns);
// A column's value as the journal stores it: a text (keys joined with ';'), an integer or seconds.
using ColumnValue = std::variant<std::string, int64_t, double>;
ColumnValue ValueOf(const TerminalRow& row, Column column);
// The column's value from the text the journal gives back.
void SetValue(TerminalRow& row, Column column, const std::string& stored);
// A column's value as plain text: the text itself, a number, keys joined with ';', seconds with
// one decimal.
std::string PlainValue(const TerminalRow& row, Column column);

// The key lists as the journal and the CSV reports hold them: joined with ';'.
std::string JoinKeys(const std::vector<std::string>& keys);
std::vector<std::string> SplitKeys(const std::string& joined);

}  // namespace cli
