/*
 * Carries out a parsed journal request. Release addresses are checked first. A release opens the
 * journal in the release role and reports one verdict per address through ReleaseAll. Otherwise
 * the journal is opened as a reader, and its addresses, runs and in-doubt set are gathered into a
 * Listing, which is printed as JSON, CSV or text.
 */
#include <ostream>
#include <set>

#include "cli/journal_command.h"
#include "journal/journal.h"
#include "journal/journal_text.h"
#include "messages/messages.h"
#include "messages/printable_text.h"
#include "runner/json.h"
#include "runner/result.h"

namespace cli {

namespace {

// inDoubt holds only the address of each row that InDoubt() returned, so each printer marks an
// address row by looking it up.
struct Listing {
    std::vector<AddressRow> addresses;
    std::set<std::string> inDoubt;
    std::vector<RunRow> runs;
};

void PrintJson(const Listing& listing, std::ostream& out) {
    out << "{\"addresses\": [";
    for (size_t i = 0; i < listing.addresses.size(); ++i) {
        const AddressRow& a = listing.addresses[i];
        // The separator goes before every object but the first, so two rows print as "\n  {…},\n
        // {…}" with no trailing comma.
        out << (i > 0 ? ",\n  " : "\n  ") << "{\"address\": " << json::Quote(a.address)
            << ", \"state\": " << json::Quote(a.state) << ", \"usb_serial\": " << json::Quote(a.usbSerial)
            << ", \"port\": " << json::Quote(a.port) << ", \"station\": " << json::Quote(a.station)
            << ", \"at\": " << json::Quote(a.at)
            << ", \"in_doubt\": " << (listing.inDoubt.contains(a.address) ? "true" : "false") << "}";
    }
    out << "],\n\"runs\": [";
    for (size_t i = 0; i < listing.runs.size(); ++i) {
        out << (i > 0 ? ",\n  " : "\n  ") << JsonObject(listing.runs[i], kRunsColumns);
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
    // The blank line separates the two tables. The runs header and each run line take the same
    // column list, so they stay in step.
    out << '\n' << CsvHeader(kRunsColumns) << '\n';
    for (const RunRow& r : listing.runs) {
        out << CsvLine(r, kRunsColumns) << '\n';
    }
}

// Every value of a row is what a station wrote, or a device said of itself: shown, not obeyed.
void PrintText(const Listing& listing, std::ostream& out) {
    out << Say(msg::kListAddresses) << " (" << listing.addresses.size() << ")\n";
    for (const AddressRow& a : listing.addresses) {
        out << "  " << PrintableText(a.address) << "  " << PrintableText(a.state) << "  "
            << PrintableText(a.usbSerial) << "  " << PrintableText(a.port) << "  " << PrintableText(a.station)
            << "  " << PrintableText(a.at);
        if (listing.inDoubt.contains(a.address)) {
            out << "  " << Say(msg::kListInDoubt);
        }
        out << '\n';
    }
    out << Say(msg::kListRuns) << " (" << listing.runs.size() << ")\n";
    for (const RunRow& r : listing.runs) {
        // Text output shows only kRunsListedColumns, one run per line, and each value goes through
        // PrintableText like the address fields.
        for (const Column column : kRunsListedColumns) {
            out << "  " << PrintableText(PlainValue(r, column));
        }
        out << '\n';
    }
}

int ReleaseAll(Journal& journal, const std::vector<std::string>& addresses, std::ostream& out,
               std::ostream& err) {
    // The wait is announced first because ReleaseInDoubt may block that long before it answers.
    // endl flushes, so the notice appears during the wait.
    if (journal.ReleaseWait().count() > 0) {
        err << Say(msg::kReleaseWaiting, {std::to_string(journal.ReleaseWait().count())}) << std::endl;
    }
    const std::vector<ReleaseOutcome> outcomes = journal.ReleaseInDoubt(addresses);
    int exitCode = kExitDone;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const std::string& address = addresses[i];
        const ReleaseOutcome& outcome = outcomes[i];
        // Only kReleased skips the exit-code change. Every other verdict falls through to
        // kExitDiffers, so one unreleased address out of three makes the whole command return
        // kExitDiffers.
        switch (outcome.verdict) {
            case Release::kReleased:
                out << Say(msg::kReleased, {address}) << '\n';
                continue;
            case Release::kUnknown:
                err << Say(msg::kReleaseUnknown, {address}) << '\n';
                break;
            case Release::kNotReserved:
                err << Say(msg::kReleaseNotReserved, {address, outcome.state}) << '\n';
                break;
            case Release::kStationAlive:
                err << Say(msg::kReleaseStationAlive, {address, outcome.station}) << '\n';
                break;
        }
        exitCode = kExitDiffers;
    }
    return exitCode;
}

}  // namespace

int RunJournal(const JournalRequest& request, std::ostream& out, std::ostream& err) {
    // Every address is checked before the journal is touched.
    std::vector<std::string> addresses;
    // A single unreadable text stops the command with kExitUsage before the journal is opened, so
    // no release runs on part of the list.
    for (const std::string& text : request.release) {
        const std::optional<std::string> address = NormalizeAddress(text);
        if (!address) {
            err << Say(msg::kNotAnAddress, {text}) << '\n';
            return kExitUsage;
        }
        addresses.push_back(*address);
    }
    try {
        // Neither path opens the journal in the station role.
        if (!addresses.empty()) {
            const auto journal = OpenJournal(request.journal, JournalRole::kRelease);
            return ReleaseAll(*journal, addresses, out, err);
        }
        const auto journal = OpenJournal(request.journal, JournalRole::kReader);
        Listing listing{journal->Addresses(), {}, journal->Runs()};
        for (const AddressRow& row : journal->InDoubt()) {
            listing.inDoubt.insert(row.address);
        }
        // --json is checked before --csv, though the parser already forbids giving both.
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

}  // namespace cli
