#include <CLI/CLI.hpp>

#include "cli/messages.h"
#include "cli/printable_text.h"
#include "cli/result.h"
#include "cli/station.h"
#include "cli/station_report.h"
#include "params/file_text.h"

namespace cli {

namespace {

#ifdef QUORVANE_JOURNAL

// A row is some 25 bytes, so this holds over half a million terminals; anything larger is no table.
constexpr uint64_t kLargestAddressTable = 16 * 1024 * 1024;

bool LoadAddressSource(const StationOptions& o, StationSetup& setup) {
    if (o.addresses.empty() == o.addressTable.empty()) {
        Complain(Say(msg::kOneAddressSource));
        return false;
    }
    if (!o.addresses.empty()) {
        setup.range = ParseAddressRange(o.addresses);
        if (!setup.range) {
            Complain(Say(msg::kBadRange, {o.addresses}));
        }
        return setup.range.has_value();
    }
    const FileText file = ReadFileText(o.addressTable, kLargestAddressTable);
    if (file.fault == FileTextFault::TooLarge) {
        const std::string size =
            file.size != 0 ? std::to_string(file.size) : "> " + std::to_string(kLargestAddressTable);
        Complain(Say(msg::kTableTooLarge, {o.addressTable, size}));
        return false;
    }
    if (file.fault != FileTextFault::None) {
        Complain(Say(msg::kTableUnreadable, {o.addressTable}));
        return false;
    }
    std::string problem;
    setup.table = ParseAddressTable(file.text, problem);
    if (!setup.table) {
        Complain(Say(msg::kTableProblem, {o.addressTable, problem}));
    }
    return setup.table.has_value();
}

#endif

}  // namespace

CLI::App* AddStationCommand(CLI::App& app, StationOptions& o) {
    auto* station = app.add_subcommand(
        "station",
        "configure each terminal plugged in with PROFILE and an address of its own, from the journal");
    station->add_option("PROFILE", o.profileFile, "the line's profile (without running.address)")->required();
    auto* range = station->add_option("--addresses", o.addresses, "hand out FIRST-LAST (8 hex digits each)");
    auto* table =
        station->add_option("--address-table", o.addressTable, "CSV of usb_serial,address or port,address");
    range->excludes(table);
    station->add_option(
        "--journal", o.journal,
        "an SQLite file (default station.db) or a postgresql:// connection string (no password)");
    station->add_option("--watch", o.watch,
                        "the folder whose new entries are terminals (default /dev/serial/by-id)");
    station->add_flag("--include-present", o.includePresent, "also take the ports present at start");
    station->add_option("--settle", o.settleMs, "wait after a port appears, in ms (default 500)")
        ->check(CLI::Range(0u, 600000u));
    station
        ->add_option("--ready-wait", o.readyWaitMs,
                     "ask a terminal not yet ready again until then, in ms "
                     "(default 10000)")
        ->check(CLI::Range(0u, 3600000u));
    station->add_option("--report", o.reports, "append a row per terminal; .csv or .jsonl (repeatable)")
        ->allow_extra_args(false);
    station->add_flag("--work-mode", o.workMode, "send working mode to the terminals that succeeded");
    station->add_option("--once", o.once, "stop after N terminals have a row")
        ->check(CLI::Range(1u, 1000000u));
    station->add_option("--jobs", o.jobs, "work on at most N terminals at once (default 16)")
        ->check(CLI::Range(1u, 1024u));
    station->add_option("--timeout", o.timeoutMs, "reply timeout in milliseconds (default 10000)")
        ->check(CLI::Range(1u, 3600000u));
    station->add_option("--trace", o.traceFile, "append every frame sent and received to FILE");
    station->add_flag("--quiet", o.quiet, "no bell on a failure");
    return station;
}

int RunStation(const StationOptions& o) {
#ifndef QUORVANE_JOURNAL
    (void)o;
    Complain(Say(msg::kStationUnavailable));
    return kExitUsage;
#else
    StationSetup setup;
    setup.options = o;
    for (const std::string& report : o.reports) {
        if (StationReportFormatOf(report).empty()) {
            Complain(Say(msg::kStationReportExtension, {report}));
            return kExitUsage;
        }
    }
    profile::LoadResult loaded = profile::ReadProfileFile(o.profileFile);
    for (const profile::Error& e : loaded.errors) {
        Complain(PrintableText(e.Text()));
    }
    if (!loaded.profile) {
        return kExitUsage;
    }
    if (loaded.profile->values.count("running.address") != 0) {
        Complain(Say(msg::kAddressInStation, {o.profileFile}));
        return kExitUsage;
    }
    setup.profile = *loaded.profile;
    std::vector<OutputTarget> trace;
    const bool outputsGood = CheckOutputs(o.reports, setup.reports, Complain) &&
                             (o.traceFile.empty() || CheckOutputs({o.traceFile}, trace, Complain));
    if (!outputsGood || !LoadAddressSource(o, setup)) {
        return kExitUsage;
    }
    return ServeStation(setup);
#endif
}

}  // namespace cli
