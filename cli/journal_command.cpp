#include "cli/journal_command.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string_view>

#include "cli/json.h"
#include "cli/printable_text.h"
#include "cli/result.h"

#ifdef QUORVANE_JOURNAL
#include "cli/journal.h"
#endif
#ifdef _WIN32
#include <windows.h>
#endif

namespace cli {

namespace {

// The texts people read, in English and Chinese; "{}" takes the arguments in order.
enum class Text {
    kUnavailable,
    kOpen,
    kPassword,
    kHeld,
    kSameId,
    kQuery,
    kLost,
    kNotJournal,
    kWaiting,
    kBadAddress,
    kReleased,
    kUnknown,
    kNotReserved,
    kStationAlive,
    kAddresses,
    kRuns,
    kInDoubt,
};

struct Words {
    Text text;
    const char* english;
    const char* chinese;
};

constexpr Words kWords[] = {
    {Text::kUnavailable, "journal: not available on Windows (this build has no SQLite or PostgreSQL)",
     "journal：Windows 版不提供（此版本未带 SQLite 和 PostgreSQL）"},
    {Text::kOpen, "cannot open the journal: {}", "无法打开日志：{}"},
    {Text::kPassword,
     "the connection string holds a password, which every process list would show: give it in PGPASSWORD or "
     "~/.pgpass instead",
     "连接字符串中含有密码，任何进程列表都会显示它：请改用 PGPASSWORD 或 ~/.pgpass 提供"},
    {Text::kHeld,
     "the journal {} is held by a running station: an SQLite journal serves one station at a time (stations "
     "that share a range share a PostgreSQL journal)",
     "日志 {} 正被运行中的工位占用：SQLite 日志同一时间只供一个工位使用（共用地址范围的工位请共用 PostgreSQL "
     "日志）"},
    {Text::kSameId, "a station with the id {} already runs on this journal",
     "标识为 {} 的工位已在使用这个日志"},
    {Text::kQuery, "journal error: {}", "日志出错：{}"},
    {Text::kLost, "the connection to the journal was lost and could not be won back: {}",
     "与日志的连接已断开，且无法恢复：{}"},
    {Text::kNotJournal, "{} is not a station journal (it has no addresses and runs tables)",
     "{} 不是工位日志（其中没有 addresses 和 runs 表）"},
    {Text::kWaiting,
     "waiting {} s before releasing, so that a station which only lost its connection can show it still "
     "runs",
     "释放前等待 {} 秒，以便仅仅断开了连接的工位表明它仍在运行"},
    {Text::kBadAddress, "not an address (eight hexadecimal digits): {}",
     "不是地址（应为八位十六进制数字）：{}"},
    {Text::kReleased, "released {}", "已释放 {}"},
    {Text::kUnknown, "{}: not released: the journal does not hold it", "{}：未释放：日志中没有这个地址"},
    {Text::kNotReserved, "{}: not released: it is {}, so a terminal holds it",
     "{}：未释放：状态为 {}，已有终端持有它"},
    {Text::kStationAlive, "{}: not released: its station {} is still running",
     "{}：未释放：其工位 {} 仍在运行"},
    {Text::kAddresses, "addresses", "地址"},
    {Text::kRuns, "runs", "记录"},
    {Text::kInDoubt, "in doubt", "存疑"},
};

bool Chinese() {
#ifdef _WIN32
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE;
#else
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return std::string_view(value).starts_with("zh");
        }
    }
    return false;
#endif
}

std::string Say(Text text, std::initializer_list<std::string> arguments = {}) {
    std::string_view pattern;
    for (const Words& words : kWords) {
        if (words.text == text) {
            pattern = Chinese() ? words.chinese : words.english;
        }
    }
    std::string out;
    auto argument = arguments.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.substr(i, 2) == "{}" && argument != arguments.end()) {
            out += *argument++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace

CLI::App* AddJournalCommand(CLI::App& app, JournalRequest& request) {
    auto* journal = app.add_subcommand(
        "journal", "list the station's journal (addresses and runs), or release addresses in doubt");
    journal
        ->add_option("DB", request.journal,
                     "an SQLite file or a postgresql:// connection string (no password)")
        ->required();
    auto* json = journal->add_flag("--json", request.json, "print one JSON object");
    auto* csv = journal->add_flag("--csv", request.csv, "print CSV: the addresses, an empty line, the runs");
    json->excludes(csv);
    auto* release = journal->add_option("--release-in-doubt", request.release,
                                        "release these reserved addresses of stations no longer running");
    release->excludes(json)->excludes(csv);
    return journal;
}

#ifndef QUORVANE_JOURNAL

int RunJournal(const JournalRequest&, std::ostream&, std::ostream& err) {
    err << Say(Text::kUnavailable) << '\n';
    return kExitUsage;
}

#else

namespace {

std::string JsonList(const std::vector<std::string>& keys) {
    std::string out = "[";
    for (size_t i = 0; i < keys.size(); ++i) {
        out += (i > 0 ? ", " : "") + json::Quote(keys[i]);
    }
    return out + "]";
}

struct Listing {
    std::vector<AddressRow> addresses;
    std::set<std::string> inDoubt;
    std::vector<RunRow> runs;
};

void PrintJson(const Listing& listing, std::ostream& out) {
    out << "{\"addresses\": [";
    for (size_t i = 0; i < listing.addresses.size(); ++i) {
        const AddressRow& a = listing.addresses[i];
        out << (i > 0 ? ",\n  " : "\n  ") << "{\"address\": " << json::Quote(a.address)
            << ", \"state\": " << json::Quote(a.state) << ", \"usb_serial\": " << json::Quote(a.usbSerial)
            << ", \"port\": " << json::Quote(a.port) << ", \"station\": " << json::Quote(a.station)
            << ", \"at\": " << json::Quote(a.at)
            << ", \"in_doubt\": " << (listing.inDoubt.contains(a.address) ? "true" : "false") << "}";
    }
    out << "],\n\"runs\": [";
    for (size_t i = 0; i < listing.runs.size(); ++i) {
        const RunRow& r = listing.runs[i];
        out << (i > 0 ? ",\n  " : "\n  ") << "{\"id\": " << r.id
            << ", \"started\": " << json::Quote(r.started) << ", \"station\": " << json::Quote(r.station)
            << ", \"port\": " << json::Quote(r.port) << ", \"device\": " << json::Quote(r.device)
            << ", \"usb_serial\": " << json::Quote(r.usbSerial) << ", \"address\": " << json::Quote(r.address)
            << ", \"result\": " << json::Quote(r.result) << ", \"exit_code\": " << r.exitCode
            << ", \"changed\": " << JsonList(r.changed) << ", \"differed\": " << JsonList(r.differed)
            << ", \"seconds\": " << OneDecimal(r.seconds) << ", \"step\": " << json::Quote(r.step) << "}";
    }
    out << "]}\n";
}

void PrintCsv(const Listing& listing, std::ostream& out) {
    out << "address,state,usb_serial,port,station,at,in_doubt\n";
    for (const AddressRow& a : listing.addresses) {
        out << CsvField(a.address) << ',' << CsvField(a.state) << ',' << CsvField(a.usbSerial) << ','
            << CsvField(a.port) << ',' << CsvField(a.station) << ',' << CsvField(a.at) << ','
            << (listing.inDoubt.contains(a.address) ? "yes" : "no") << '\n';
    }
    out << "\nid,started,station,port,device,usb_serial,address,result,exit_code,changed,differed,seconds,"
           "step\n";
    for (const RunRow& r : listing.runs) {
        out << r.id << ',' << CsvField(r.started) << ',' << CsvField(r.station) << ',' << CsvField(r.port)
            << ',' << CsvField(r.device) << ',' << CsvField(r.usbSerial) << ',' << CsvField(r.address) << ','
            << CsvField(r.result) << ',' << r.exitCode << ',' << CsvField(JoinKeys(r.changed)) << ','
            << CsvField(JoinKeys(r.differed)) << ',' << OneDecimal(r.seconds) << ',' << CsvField(r.step)
            << '\n';
    }
}

// Every value of a row is what a station wrote, or a device said of itself: shown, not obeyed.
void PrintText(const Listing& listing, std::ostream& out) {
    out << Say(Text::kAddresses) << " (" << listing.addresses.size() << ")\n";
    for (const AddressRow& a : listing.addresses) {
        out << "  " << PrintableText(a.address) << "  " << PrintableText(a.state) << "  "
            << PrintableText(a.usbSerial) << "  " << PrintableText(a.port) << "  " << PrintableText(a.station)
            << "  " << PrintableText(a.at);
        if (listing.inDoubt.contains(a.address)) {
            out << "  " << Say(Text::kInDoubt);
        }
        out << '\n';
    }
    out << Say(Text::kRuns) << " (" << listing.runs.size() << ")\n";
    for (const RunRow& r : listing.runs) {
        out << "  " << r.id << "  " << PrintableText(r.started) << "  " << PrintableText(r.port) << "  "
            << PrintableText(r.usbSerial) << "  " << PrintableText(r.address) << "  "
            << PrintableText(r.result) << "  " << r.exitCode << "  " << OneDecimal(r.seconds) << "  "
            << PrintableText(r.step) << '\n';
    }
}

int ReleaseAll(Journal& journal, const std::vector<std::string>& addresses, std::ostream& out,
               std::ostream& err) {
    if (journal.ReleaseWait().count() > 0) {
        err << Say(Text::kWaiting, {std::to_string(journal.ReleaseWait().count())}) << std::endl;
    }
    const std::vector<ReleaseOutcome> outcomes = journal.ReleaseInDoubt(addresses);
    int exitCode = kExitDone;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const std::string& address = addresses[i];
        const ReleaseOutcome& outcome = outcomes[i];
        switch (outcome.verdict) {
            case Release::kReleased:
                out << Say(Text::kReleased, {address}) << '\n';
                continue;
            case Release::kUnknown:
                err << Say(Text::kUnknown, {address}) << '\n';
                break;
            case Release::kNotReserved:
                err << Say(Text::kNotReserved, {address, outcome.state}) << '\n';
                break;
            case Release::kStationAlive:
                err << Say(Text::kStationAlive, {address, outcome.station}) << '\n';
                break;
        }
        exitCode = kExitDiffers;
    }
    return exitCode;
}

}  // namespace

std::string DescribeJournalError(const JournalError& error) {
    switch (error.Fault()) {
        case JournalFault::kOpen:
            return Say(Text::kOpen, {error.what()});
        case JournalFault::kPassword:
            return Say(Text::kPassword);
        case JournalFault::kHeld:
            return Say(Text::kHeld, {error.what()});
        case JournalFault::kSameId:
            return Say(Text::kSameId, {error.what()});
        case JournalFault::kLost:
            return Say(Text::kLost, {error.what()});
        case JournalFault::kNotJournal:
            return Say(Text::kNotJournal, {error.what()});
        case JournalFault::kQuery:
            break;
    }
    return Say(Text::kQuery, {error.what()});
}

int RunJournal(const JournalRequest& request, std::ostream& out, std::ostream& err) {
    // Every address is checked before the journal is touched.
    std::vector<std::string> addresses;
    for (const std::string& text : request.release) {
        const std::optional<std::string> address = NormalizeAddress(text);
        if (!address) {
            err << Say(Text::kBadAddress, {text}) << '\n';
            return kExitUsage;
        }
        addresses.push_back(*address);
    }
    try {
        if (!addresses.empty()) {
            const auto journal = OpenJournal(request.journal, JournalRole::kRelease);
            return ReleaseAll(*journal, addresses, out, err);
        }
        const auto journal = OpenJournal(request.journal, JournalRole::kReader);
        Listing listing{journal->Addresses(), {}, journal->Runs()};
        for (const AddressRow& row : journal->InDoubt()) {
            listing.inDoubt.insert(row.address);
        }
        if (request.json) {
            PrintJson(listing, out);
        } else if (request.csv) {
            PrintCsv(listing, out);
        } else {
            PrintText(listing, out);
        }
        return kExitDone;
    } catch (const JournalError& e) {
        err << DescribeJournalError(e) << '\n';
        return kExitUsage;
    }
}

#endif

}  // namespace cli
