// quorvane-cli: configure one terminal or a whole batch from the command line. See --help.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <iostream>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/journal_command.h"
#include "cli/station_command.h"
#include "messages/messages.h"
#include "params/core_dumps.h"
#include "params/form_text.h"
#include "runner/result.h"

namespace {

// Binds the options every port command shares into one Common; read, write, apply and work-mode
// all write into the same object, which works because only one subcommand is parsed per run.
void AddCommon(CLI::App* command, cli::Common& common) {
    // The range check rejects 0 and anything above 3600000 ms (one hour) at parse time; the
    // resulting ValidationError reaches UsageFailure in a Chinese run.
    command->add_option("--timeout", common.timeoutMs, "reply timeout in milliseconds (default 10000)")
        ->check(CLI::Range(1u, 3600000u));
    command->add_option("--trace", common.traceFile, "append every frame sent and received to FILE");
    command->add_flag("--quiet", common.quiet, "no progress lines");
}

// The parser's message in a Chinese run: the kind of fault and the words the user typed, which
// are the parser's only parts that are not English sentences.
std::string UsageFailure(const CLI::App*, const CLI::Error& e) {
    // The parser's message is split at its first ": "; for "abc: --x" the detail is "--x", and a
    // message with no ": " is kept whole as its own detail.
    const std::string what = e.what();
    const size_t colon = what.find(": ");
    const std::string detail = colon == std::string::npos ? what : what.substr(colon + 2);
    std::string text;
    if (e.get_name() == "RequiredError") {
        text = cli::Say(cli::msg::kUsageMissing);
    } else if (e.get_name() == "ExtrasError") {
        text = cli::Say(cli::msg::kUsageExtra, {detail});
    } else if (e.get_name() == "ValidationError" || e.get_name() == "ConversionError") {
        // Keeps what precedes the first colon; min turns npos into the full length, so a message
        // with no colon is kept whole and substr stays in range.
        text = cli::Say(cli::msg::kUsageBadValue, {what.substr(0, std::min(what.find(':'), what.size()))});
    } else {
        text = cli::Say(cli::msg::kUsageOther);
    }
    // The usage hint follows on its own line, and the parser prints the returned text as is.
    return text + "\n" + cli::Say(cli::msg::kUsageHint) + "\n";
}

// Builds the whole parser, parses, then returns the chosen subcommand's exit code; parse errors,
// help and version end in the catch below.
int Run(int argc, char** argv) {
    CLI::App app{
        "Configures Quorvane temperature and humidity terminals on serial lines, one or a whole batch.\n"
        "PORT is COM<n> (mapped as the console maps it), a device path or a /dev/serial/by-id/ name.\n"
        "Exit codes: 0 done, 1 differs or refused, 2 usage or profile error, 3 port not opened,\n"
        "4 no reply in time, 5 not ready or not in configuration mode, 6 the station's journal failed,\n"
        "130 interrupted.",
        "quorvane-cli"};
    app.set_version_flag("--version", "quorvane-cli " QUORVANE_VERSION);
    // Exactly one subcommand: none, or a second one, is a parse error, which also lets the final
    // apply branch assume apply was the one given.
    app.require_subcommand(1);
    // Only a Chinese run swaps in UsageFailure; other runs keep the parser's own English messages.
    // The language must already be set, which main does before calling Run.
    if (cli::CurrentLanguage() == cli::Language::Chinese) {
        app.failure_message(UsageFailure);
    }
    cli::Common common;

    app.add_subcommand("ports",
                       "list serial ports: COM n, device, by-id name, USB id, state (free, locked, open by "
                       "PID (name), missing, unknown)");

    std::string port;
    std::string file;
    auto* read =
        app.add_subcommand("read", "connect, read both sets, print the profile (or save it to FILE)");
    std::string outFile;
    bool withPassword = false;
    bool withAddress = false;
    bool json = false;
    read->add_option("PORT", port, "the terminal's port")->required();
    read->add_option("-o", outFile, "save the profile to FILE instead of printing it");
    read->add_flag("--with-password", withPassword, "include the router password");
    read->add_flag("--with-address", withAddress, "include the terminal address");
    read->add_flag("--json", json, "print the same content as one JSON object");
    AddCommon(read, common);

    auto* write = app.add_subcommand(
        "write",
        "connect, read, overlay FILE, print the differences, write the changed sets, read back and compare");
    std::string address;
    bool dryRun = false;
    bool noVerify = false;
    write->add_option("PORT", port, "the terminal's port")->required();
    write->add_option("FILE", file, "the profile")->required();
    write->add_option("--address", address, "set this terminal's address (8 hexadecimal digits)");
    write->add_flag("--dry-run", dryRun, "print the differences and send no download");
    write->add_flag("--no-verify", noVerify, "do not read back and compare");
    AddCommon(write, common);

    auto* apply = app.add_subcommand("apply", "write (as above) to many terminals at once");
    cli::ApplyOptions applyOptions;
    apply->add_option("FILE", applyOptions.profileFile, "the profile")->required();
    // FILE was added first, so the first positional word is the profile and every later one goes
    // into ports.
    apply->add_option("PORT", applyOptions.ports, "the terminals' ports")->required();
    apply->add_option("--jobs", applyOptions.jobs, "terminals at once (default: all)")
        ->check(CLI::Range(1u, 1000u));
    // With extra arguments disallowed, each --report takes exactly one value, so several reports
    // need the flag repeated and a following word is not swallowed as a report.
    apply->add_option("--report", applyOptions.reports, "write a report; .json or .csv (repeatable)")
        ->allow_extra_args(false);
    apply->add_flag("--work-mode", applyOptions.workMode,
                    "send working mode to the terminals that succeeded");
    apply->add_flag("--with-address", applyOptions.withAddress, "allow a profile that holds running.address");
    apply->add_flag("--dry-run", applyOptions.dryRun,
                    "print each terminal's differences and send no download");
    apply->add_flag("--no-verify", applyOptions.noVerify, "do not read back and compare");
    AddCommon(apply, common);

    auto* workMode = app.add_subcommand("work-mode", "send the terminal into working mode");
    workMode->add_option("PORT", port, "the terminal's port")->required();
    AddCommon(workMode, common);

    cli::JournalRequest journalRequest;
    auto* journal = cli::AddJournalCommand(app, journalRequest);
    cli::StationOptions stationOptions;
    auto* station = cli::AddStationCommand(app, stationOptions);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the message for the error and returns its code; help and version give 0,
        // which maps to kExitDone, and any other code maps to kExitUsage.
        const int code = app.exit(e);
        return code == 0 ? cli::kExitDone : cli::kExitUsage;
    }
    if (app.got_subcommand("ports")) {
        return cli::RunPorts();
    }
    // ports and work-mode return before the core-dump guard, as neither handles a router password.
    if (workMode->parsed()) {
        return cli::RunWorkMode(port, common);
    }
    // Every other command may hold a router password (a profile's, a terminal's network set) or
    // the journal's.
    KeepSecretsOutOfCoreDumps();
    if (read->parsed()) {
        return cli::RunRead(port, outFile, withPassword, withAddress, json, common);
    }
    if (write->parsed()) {
        return cli::RunWrite(port, file, address, dryRun, noVerify, common);
    }
    if (journal->parsed()) {
        return cli::RunJournal(journalRequest, std::cout, std::cerr);
    }
    if (station->parsed()) {
        return cli::RunStation(stationOptions);
    }
    // Every other subcommand returned above, so apply is the one parsed here; its common options
    // were bound to common by AddCommon and are copied across.
    applyOptions.timeoutMs = common.timeoutMs;
    applyOptions.traceFile = common.traceFile;
    applyOptions.quiet = common.quiet;
    return cli::RunApply(applyOptions);
}

}  // namespace

int main(int argc, char** argv) {
    cli::PrepareConsole();
    // The run speaks its user's language, in the checks a profile fails as in its own texts.
    cli::SetLanguage(cli::SystemLanguage());
    // utf8Argv points into the strings of args, so args must stay alive and unresized while Run
    // uses it; the trailing null mirrors a C argv and is left out of the count passed on.
    std::vector<std::string> args = cli::ArgumentsUtf8(argc, argv);
    std::vector<char*> utf8Argv;
    for (std::string& arg : args) {
        utf8Argv.push_back(arg.data());
    }
    utf8Argv.push_back(nullptr);
    try {
        return Run(static_cast<int>(args.size()), utf8Argv.data());
    } catch (const std::exception& e) {
        cli::Complain(e.what());
    }
    return cli::kExitUsage;
}
