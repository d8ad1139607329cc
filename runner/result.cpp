#include "runner/result.h"

#include <cstdio>
#include <string_view>

#include "runner/json.h"

namespace cli {

namespace {

std::string List(const std::vector<std::string>& keys) {
    std::string out = "[";
    for (size_t i = 0; i < keys.size(); ++i) {
        out += (i > 0 ? ", " : "") + json::Quote(keys[i]);
    }
    return out + "]";
}

// The report's columns, in their fixed order and no others: scripts on production lines read them.
std::string ReportObject(const TerminalResult& r) {
    return "{\"port\": " + json::Quote(r.port) + ", \"device\": " + json::Quote(r.device) +
           ", \"address\": " + json::Quote(r.address) + ", \"result\": " + json::Quote(r.result) +
           ", \"exit_code\": " + std::to_string(r.exitCode) + ", \"changed\": " + List(r.changed) +
           ", \"differed\": " + List(r.differed) + ", \"seconds\": " + OneDecimal(r.seconds) +
           ", \"step\": " + json::Quote(ReportStep(r.step)) + "}";
}

std::string Joined(const std::vector<std::string>& keys) {
    std::string out;
    for (const std::string& key : keys) {
        out += (out.empty() ? "" : ";") + key;
    }
    return out;
}

}  // namespace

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
    std::string out = "[";
    for (size_t i = 0; i < results.size(); ++i) {
        out += (i > 0 ? ",\n " : "\n ") + ReportObject(results[i]);
    }
    return out + (results.empty() ? "]\n" : "\n]\n");
}

std::string ReportCsv(const std::vector<TerminalResult>& results) {
    std::string out = "port,device,address,result,exit_code,changed,differed,seconds,step\n";
    for (const TerminalResult& r : results) {
        out += CsvField(r.port) + "," + CsvField(r.device) + "," + CsvField(r.address) + "," + r.result +
               "," + std::to_string(r.exitCode) + "," + CsvField(Joined(r.changed)) + "," +
               CsvField(Joined(r.differed)) + "," + OneDecimal(r.seconds) + "," + ReportStep(r.step) + "\n";
    }
    return out;
}

std::string ReportFormatOf(const std::string& path) {
    auto dot = path.rfind('.');
    auto slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return extension == "json" || extension == "csv" ? extension : std::string();
}

std::string ReportStep(const std::string& step) {
    // The code's finer steps, each under the one report word that contains it.
    static const std::pair<const char*, const char*> kSteps[] = {
        {"", "waiting"},      {"starting", "waiting"},  {"read-run", "read"},
        {"read-net", "read"}, {"verify-run", "verify"}, {"verify-net", "verify"},
    };
    for (const auto& [fine, word] : kSteps) {
        if (step == fine) {
            return word;
        }
    }
    return step;
}

bool HalfConfigured(const TerminalResult& r) {
    return !r.changed.empty() && r.result != "verified" && r.result != "written" && r.result != "unchanged";
}

}  // namespace cli
