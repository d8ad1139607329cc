/*
 * Flattens a TerminalResult into a TerminalRow and reads or writes its columns by Column, as the
 * kind that kColumns gives each one directs: text, integer, seconds or a key list. ValueOf and
 * PlainValue feed the JSON and CSV writers; SetValue turns stored text back into a field, and
 * JoinKeys and SplitKeys give the ';'-joined form of key lists.
 */
#include "runner/row.h"

#include <cstdlib>
#include <iterator>

#include "runner/json.h"

namespace cli {

namespace {

std::string JsonList(const std::vector<std::string>& keys) {
    std::string out = "[";
    for (size_t i = 0; i < keys.size(); ++i) {
        out += (i > 0 ? ", " : "") + json::Quote(keys[i]);
    }
    return out + "]";
}

// The text column's member, const with a const row.
template <typename Row>
auto* TextOf(Row& row, Column column) {
    using Text = decltype(&row.port);
    // Every branch returns the Text pointer type, which follows the row's constness, so a const
    // row gives a const pointer. A non-text column gives nullptr, which is never dereferenced
    // because ValueOf and SetValue call this only for ColumnKind::Text.
    switch (column) {
        case Column::Started:
            return &row.started;
        case Column::Station:
            return &row.station;
        case Column::Port:
            return &row.port;
        case Column::Device:
            return &row.device;
        case Column::UsbSerial:
            return &row.usbSerial;
        case Column::Address:
            return &row.address;
        case Column::Result:
            return &row.result;
        case Column::Step:
            return &row.step;
        default:
            return static_cast<Text>(nullptr);
    }
}

constexpr bool ColumnsInOrder() {
    for (size_t i = 0; i < std::size(kColumns); ++i) {
        if (static_cast<size_t>(kColumns[i].column) != i) {
            return false;
        }
    }
    return true;
}
static_assert(ColumnsInOrder(), "kColumns is looked up by a column's value");

const std::vector<std::string>& KeysOf(const TerminalRow& row, Column column) {
    // Any column but Changed gives the differed list; only ColumnKind::Keys columns reach here.
    return column == Column::Changed ? row.changed : row.differed;
}

}  // namespace

TerminalRow RowOf(const TerminalResult& r) {
    // Only the fields a TerminalResult holds are set here; id, started, station and usbSerial are
    // not, and the result and step become their report words.
    TerminalRow row;
    row.port = r.port;
    row.device = r.device;
    row.address = r.address;
    row.result = WordOf(r.result);
    row.exitCode = r.ExitCode();
    row.changed = r.changed;
    row.differed = r.differed;
    row.seconds = r.seconds;
    row.step = ReportWordOf(r.step);
    return row;
}

const ColumnFacts& FactsOf(Column column) {
    return kColumns[static_cast<size_t>(column)];
}

ColumnValue ValueOf(const TerminalRow& row, Column column) {
    switch (FactsOf(column).kind) {
        case ColumnKind::Integer:
            // Id keeps its 64-bit value; every other integer column reads as the exit code,
            // widened to fit the same alternative.
            return column == Column::Id ? row.id : int64_t{row.exitCode};
        case ColumnKind::Keys:
            return JoinKeys(KeysOf(row, column));
        case ColumnKind::Seconds:
            return row.seconds;
        case ColumnKind::Text:
            break;
    }
    return *TextOf(row, column);
}

void SetValue(TerminalRow& row, Column column, const std::string& stored) {
    switch (FactsOf(column).kind) {
        // atoll, atoi and strtod give 0 for text that is not a number, so a bad stored value reads
        // as 0 rather than failing.
        case ColumnKind::Integer:
            if (column == Column::Id) {
                row.id = std::atoll(stored.c_str());
            } else {
                row.exitCode = std::atoi(stored.c_str());
            }
            return;
        case ColumnKind::Keys:
            (column == Column::Changed ? row.changed : row.differed) = SplitKeys(stored);
            return;
        case ColumnKind::Seconds:
            row.seconds = std::strtod(stored.c_str(), nullptr);
            return;
        case ColumnKind::Text:
            *TextOf(row, column) = stored;
            return;
    }
}

std::string PlainValue(const TerminalRow& row, Column column) {
    const ColumnValue value = ValueOf(row, column);
    // Seconds come out with one decimal, as the reports give them: 12 gives "12.0".
    if (const auto* seconds = std::get_if<double>(&value)) {
        return OneDecimal(*seconds);
    }
    if (const auto* integer = std::get_if<int64_t>(&value)) {
        return std::to_string(*integer);
    }
    return std::get<std::string>(value);
}

std::string JsonObject(const TerminalRow& row, Columns columns) {
    std::string out = "{";
    for (const Column column : columns) {
        const ColumnFacts& facts = FactsOf(column);
        // out holds only "{" before the first member, so a size above 1 means a member is already
        // in and a comma is due.
        out += (out.size() > 1 ? ", \"" : "\"") + std::string(facts.name) + "\": ";
        switch (facts.kind) {
            case ColumnKind::Text:
                out += json::Quote(PlainValue(row, column));
                break;
            // Key lists become JSON arrays rather than the ';'-joined text; integers and seconds
            // are written bare, an exit code of 4 as 4.
            case ColumnKind::Keys:
                out += JsonList(KeysOf(row, column));
                break;
            case ColumnKind::Integer:
            case ColumnKind::Seconds:
                out += PlainValue(row, column);
                break;
        }
    }
    return out + "}";
}

std::string CsvHeader(Columns columns) {
    std::string out;
    for (const Column column : columns) {
        // Column names go in as they are, not through CsvField like the row fields.
        out += (out.empty() ? "" : ",") + std::string(FactsOf(column).name);
    }
    return out;
}

std::string CsvLine(const TerminalRow& row, Columns columns) {
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i) {
        // Each field goes through CsvField after PlainValue, with key lists joined by ';' and
        // seconds given one decimal.
        out += (i > 0 ? "," : "") + CsvField(PlainValue(row, columns[i]));
    }
    return out;
}

std::string JoinKeys(const std::vector<std::string>& keys) {
    std::string out;
    for (const std::string& key : keys) {
        out += (out.empty() ? "" : ";") + key;
    }
    return out;
}

std::vector<std::string> SplitKeys(const std::string& joined) {
    std::vector<std::string> keys;
    size_t start = 0;
    // "a;b" gives a and b, empty text gives no keys, and a trailing ';' adds no empty key, because
    // the loop stops once start passes the end.
    while (start < joined.size()) {
        size_t end = joined.find(';', start);
        if (end == std::string::npos) {
            end = joined.size();
        }
        keys.push_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return keys;
}

}  // namespace cli
