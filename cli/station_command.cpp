/*
 * Declares the station subcommand's arguments on a CLI11 app, each bound straight into a
 * StationOptions field, with numeric values range-checked when the command line is parsed.
 */
#include <CLI/CLI.hpp>

#include "cli/station_command.h"

namespace cli {

CLI::App* AddStationCommand(CLI::App& app, StationOptions& o) {
    auto* station = app.add_subcommand(
        "station",
        "configure each terminal plugged in with PROFILE and an address of its own, from the journal");
    station->add_option("PROFILE", o.profileFile, "the line's profile (without running.address)")->required();
    auto* range = station->add_option("--addresses", o.addresses, "hand out FIRST-LAST (8 hex digits each)");
    auto* table =
        station->add_option("--address-table", o.addressTable, "CSV of usb_serial,address or port,address");
    // Only one source of addresses may be given; CLI11 rejects the pair at parse time.
    range->excludes(table);
    station->add_option(
        "--journal", o.journal,
        "an SQLite file (default station.db) or a postgresql:// connection string (no password)");
    // The callback runs for a value given on the command line, recording that --watch was set
    // apart from its default.
    station
        ->add_option("--watch", o.watch,
                     "the folder whose new entries are terminals (default /dev/serial/by-id)")
        ->each([&o](const std::string&) { o.watchGiven = true; });
    station->add_flag("--include-present", o.includePresent, "also take the ports present at start");
    station->add_option("--settle", o.settleMs, "wait after a port appears, in ms (default 500)")
        ->check(CLI::Range(0u, 600000u));
    station
        ->add_option("--ready-wait", o.readyWaitMs,
                     "ask a terminal not yet ready again until then, in ms "
                     "(default 10000)")
        ->check(CLI::Range(0u, 3600000u));
    // Without extra args each --report takes one value, so a following word is not swallowed as
    // another report.
    station->add_option("--report", o.reports, "append a row per terminal; .csv or .jsonl (repeatable)")
        ->allow_extra_args(false);
    station->add_flag("--work-mode", o.workMode, "send working mode to the terminals that succeeded");
    // 0, meaning until Ctrl+C, is reachable only as the default, since a given value must be 1 or
    // more.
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

}  // namespace cli
