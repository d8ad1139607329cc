/*
 * Registers the journal subcommand with CLI11 and binds the required DB argument and the --json,
 * --csv and --release-in-doubt options straight into the caller's JournalRequest, so that request
 * must outlive parsing.
 */
#include "cli/journal_command.h"

#include <CLI/CLI.hpp>

namespace cli {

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
    // A release prints verdicts rather than a listing, so neither output format may be given with
    // it.
    release->excludes(json)->excludes(csv);
    return journal;
}

}  // namespace cli
