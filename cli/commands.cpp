/*
 * Runs each command of the tool and returns its exit code. Every command checks its inputs first
 * (profile, output files, trace file, distinct ports) and returns kExitUsage before any port is
 * opened when one fails. The single-port commands build a JobOptions and go through RunOne, which
 * adds the Ctrl+C handling, progress line and optional trace. Apply hands its ports to ApplyToAll,
 * then prints ApplySummary and writes each report. ProfileJson renders a read profile for the JSON
 * output.
 */
#include "cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>

#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/ports.h"
#include "cli/progress.h"
#include "messages/messages.h"
#include "messages/printable_text.h"
#include "runner/differences.h"
#include "runner/json.h"
#include "runner/output_paths.h"
#include "runner/port_names.h"
#include "runner/terminal_job.h"
#include "runner/trace_writer.h"

namespace cli {

namespace {

// Each error is printed, whether or not a profile came back; callers treat an empty result as a
// usage error.
std::optional<profile::Profile> LoadOrReport(const std::string& file) {
    profile::LoadResult loaded = profile::ReadProfileFile(file);
    for (const profile::Error& e : loaded.errors) {
        // An error quotes the file's own keys and values, whoever wrote them.
        Complain(PrintableText(e.Text()));
    }
    return loaded.profile;
}

// "at read: no reply ..." for a summary; empty for a terminal that ended well.
std::string FailureText(const TerminalResult& r) {
    // Only failures get text, so callers can pass any result.
    if (r.ExitCode() == kExitDone) {
        return {};
    }
    // Without a message the shorter form is used; a message goes through LinkText, not
    // PrintableText.
    return r.message.empty()
               ? Say(msg::kFailure, {PrintableText(r.port), WordOf(r.result), ReportWordOf(r.step)})
               : Say(msg::kFailureWithReason,
                     {PrintableText(r.port), WordOf(r.result), ReportWordOf(r.step), LinkText(r.message)});
}

// No trace file needs no check. The checked targets are dropped, because TraceWriter later opens
// the file by its name.
bool TraceWritable(const Common& common) {
    std::vector<OutputTarget> unused;
    return common.traceFile.empty() || CheckOutputs({common.traceFile}, unused, Complain);
}

// One terminal in this process, with its progress line and Ctrl+C handling.
JobOutput RunOne(JobOptions job, const Common& common) {
    // One terminal has no other rows to finish, so a second Ctrl+C may end the process at once.
    InstallInterruptHandler(SecondInterrupt::ExitAtOnce, BreakAndClose::StopGently);
    Progress progress({job.port}, common.quiet, StderrIsTerminal());
    job.timeoutMs = common.timeoutMs;
    std::optional<TraceWriter> trace;
    if (!common.traceFile.empty()) {
        trace.emplace(common.traceFile, false);
        job.trace = trace->Sink();
    }
    // The job polls the first-Ctrl+C flag, which lets the exchange in flight finish.
    job.interrupted = &InterruptRequested();
    // The callbacks hold `progress` by reference; it lives until RunOne returns, after
    // RunTerminalJob.
    job.onStep = [&](Step step) { progress.Step(0, step); };
    job.onAddress = [&](const std::string& address) { progress.Address(0, address); };
    JobOutput out = RunTerminalJob(job);
    out.result.device = RealDeviceOfPort(job.port);
    progress.Address(0, out.result.address);
    // A dry run's result says what it found (differs or unchanged), like apply's lines do.
    progress.Done(0, out.result.result);
    if (out.result.ExitCode() != kExitDone) {
        Complain(FailureText(out.result));
    }
    return out;
}

// The devices behind the ports, so that COM3, com3, a by-id name and the device itself are one.
bool EachPortOnce(const std::vector<std::string>& ports) {
    // Keyed by device, falling back to a COM name built from the port's number, so "com3" with no
    // device becomes "COM3" and clashes with "COM3". The first clash is reported, naming both
    // given ports, and ends the check.
    std::map<std::string, std::string> seen;
    for (const std::string& port : ports) {
        std::string device = RealDeviceOfPort(port);
        if (device.empty()) {
            device = "COM" + std::to_string(ComNumberOf(port));
        }
        auto [it, first] = seen.emplace(device, port);
        if (!first) {
            Complain(Say(msg::kSamePortTwice,
                         {PrintableText(it->second), PrintableText(port), PrintableText(device)}));
            return false;
        }
    }
    return true;
}

// Quoted scalars get JSON string quoting; the others go out as their own text.
std::string ValueJson(const std::string& key, const profile::Value& v) {
    profile::Scalar scalar = profile::ScalarOf(key, v);
    return scalar.quoted ? json::Quote(scalar.text) : scalar.text;
}

}  // namespace

// Trace: "network.ssid" opens "network" and writes its leaf with no comma; "network.password"
// shares "network" and adds ", password"; "running.address" closes "}" and opens "running".
std::string ProfileJson(const profile::Profile& p) {
    // Keys in the file's order, opening and closing the nested objects as the dotted names change.
    std::string out = "{\"format\": " + std::to_string(profile::kFormatVersion);
    std::vector<std::string> open;
    for (profile::Set set : {profile::Set::Network, profile::Set::Running}) {
        for (const std::string& key : profile::KeysOf(set)) {
            auto v = p.values.find(key);
            if (v == p.values.end()) {
                continue;
            }
            std::vector<std::string> parts;
            // `start <= key.size()` also takes the part after the last dot, so "a" gives ["a"] and
            // "a.b" gives ["a","b"].
            for (size_t start = 0, dot; start <= key.size(); start = dot + 1) {
                dot = std::min(key.find('.', start), key.size());
                parts.push_back(key.substr(start, dot - start));
            }
            size_t common = 0;
            // The leaf is never compared, so only table parts can stay open.
            while (common < open.size() && common + 1 < parts.size() && open[common] == parts[common]) {
                ++common;
            }
            // Set when a table was just opened, where the leaf needs no leading comma.
            bool first = false;
            for (; open.size() > common; open.pop_back()) {
                out += "}";
            }
            for (size_t i = common; i + 1 < parts.size(); ++i) {
                out += ", " + json::Quote(parts[i]) + ": {";
                open.push_back(parts[i]);
                first = true;
            }
            out += (first ? "" : ", ") + json::Quote(parts.back()) + ": " + ValueJson(key, v->second);
        }
    }
    // Closes every table still open after the last key.
    out += std::string(open.size(), '}');
    // Notes follow the values as a flat object of their own.
    if (!p.notes.empty()) {
        out += ", \"notes\": {";
        bool first = true;
        for (const auto& [key, note] : p.notes) {
            out += (first ? "" : ", ") + json::Quote(key) + ": " + json::Quote(note);
            first = false;
        }
        out += "}";
    }
    return out + "}\n";
}

int RunPorts() {
    std::cout << FormatPorts(ListPorts());
    return kExitDone;
}

int RunRead(const std::string& port, const std::string& outFile, bool withPassword, bool withAddress,
            bool json, const Common& common) {
    std::vector<OutputTarget> targets;
    // Both outputs are checked before the port is touched; `targets` is filled only when an output
    // file was given.
    if (!TraceWritable(common) || (!outFile.empty() && !CheckOutputs({outFile}, targets, Complain))) {
        return kExitUsage;
    }
    JobOptions job;
    job.kind = JobKind::Read;
    job.port = port;
    JobOutput out = RunOne(job, common);
    if (out.result.ExitCode() != kExitDone) {
        return out.result.ExitCode();
    }
    // Reached only after a job that ended with kExitDone.
    profile::Profile p = profile::ProfileFromRecords(&*out.run, &*out.net, {withPassword, withAddress});
    const std::string text = json ? ProfileJson(p) : profile::FormatProfile(p);
    if (targets.empty()) {
        std::cout << text;
        return kExitDone;
    }
    std::string error;
    // WriteOutput is told whether the text carries network.password.
    if (!WriteOutput(targets.front(), text, p.values.count("network.password") != 0, error)) {
        Complain(error);
        return kExitUsage;
    }
    return kExitDone;
}

int RunWrite(const std::string& port, const std::string& file, const std::string& address, bool dryRun,
             bool noVerify, const Common& common) {
    std::optional<profile::Profile> p = LoadOrReport(file);
    if (!p || !TraceWritable(common)) {
        return kExitUsage;
    }
    // A given address is validated, then replaces any running.address from the file.
    if (!address.empty()) {
        uint32_t value = 0;
        if (std::string problem = AddressProblem(address, &value); !problem.empty()) {
            Complain(Say(msg::kAddressOption, {address, problem}));
            return kExitUsage;
        }
        p->values["running.address"] = int64_t{value};
    }
    JobOptions job;
    job.kind = JobKind::Write;
    job.port = port;
    job.profile = &*p;
    job.dryRun = dryRun;
    job.verify = !noVerify;
    size_t differences = 0;
    // Prints the plan as it arrives and keeps its size for the dry-run line; the flush puts it out
    // before further progress.
    job.onPlan = [&](const std::vector<profile::Difference>& plan) {
        differences = plan.size();
        for (const std::string& line : PlanLines(plan)) {
            std::cout << line << '\n';
        }
        std::cout.flush();
    };
    JobOutput out = RunOne(job, common);
    // A finished dry run reports the number of differences; otherwise the outcome is printed on
    // success, and also when the result is Differs.
    if (dryRun && out.result.ExitCode() == kExitDone) {
        std::cout << Say(msg::kDryRunDone, {PrintableText(out.result.port), std::to_string(differences)})
                  << '\n';
    } else if (out.result.ExitCode() == kExitDone || out.result.result == Result::Differs) {
        std::cout << Say(msg::kOutcome, {PrintableText(out.result.port), WordOf(out.result.result)}) << '\n';
    }
    // Differing keys are printed whatever the exit code.
    for (const std::string& key : out.result.differed) {
        std::cout << Say(msg::kDiffersKey, {key}) << '\n';
    }
    return out.result.ExitCode();
}

int RunWorkMode(const std::string& port, const Common& common) {
    if (!TraceWritable(common)) {
        return kExitUsage;
    }
    JobOptions job;
    job.kind = JobKind::WorkMode;
    job.port = port;
    return RunOne(job, common).result.ExitCode();
}

// Columns: port, device or "-", address or eight dashes, result, exit code; failures add their
// step and message.
std::string ApplySummary(const std::vector<TerminalResult>& results) {
    std::ostringstream out;
    for (const TerminalResult& r : results) {
        out << PrintableText(r.port) << "  " << (r.device.empty() ? "-" : PrintableText(r.device)) << "  "
            << (r.address.empty() ? "--------" : r.address) << "  " << WordOf(r.result) << "  "
            << r.ExitCode();
        if (r.ExitCode() != kExitDone) {
            out << "  " << Say(msg::kAtStep, {ReportWordOf(r.step)})
                << (r.message.empty() ? "" : ": " + LinkText(r.message));
        }
        out << '\n';
    }
    // Half-configured terminals follow, each with its stored keys comma-joined.
    for (const TerminalResult& r : results) {
        if (HalfConfigured(r)) {
            std::string stored;
            for (const std::string& key : r.changed) {
                stored += (stored.empty() ? "" : ", ") + key;
            }
            out << Say(msg::kHalfConfigured, {PrintableText(r.port), stored, WordOf(r.result)}) << '\n';
        }
    }
    return out.str();
}

// Every check runs before any terminal starts: report extensions, profile, batch address, writable
// outputs, trace, distinct ports.
int RunApply(ApplyOptions o) {
    for (const std::string& report : o.reports) {
        if (ReportFormatOf(report).empty()) {
            Complain(Say(msg::kReportExtension, {report}));
            return kExitUsage;
        }
    }
    std::optional<profile::Profile> p = LoadOrReport(o.profileFile);
    if (!p) {
        return kExitUsage;
    }
    // A profile address would go to every terminal, so it needs withAddress.
    if (p->values.count("running.address") != 0 && !o.withAddress) {
        Complain(Say(msg::kAddressInBatch, {o.profileFile}));
        return kExitUsage;
    }
    std::vector<OutputTarget> reports;
    const bool reportsWritable = CheckOutputs(o.reports, reports, Complain);
    // Aggregate order of Common: timeout, trace file, quiet.
    const bool traceWritable = TraceWritable({o.timeoutMs, o.traceFile, o.quiet});
    if (!reportsWritable || !traceWritable || !EachPortOnce(o.ports)) {
        return kExitUsage;
    }
    // The second Ctrl+C only abandons waits here, so every port still gets its row in the summary
    // and reports.
    InstallInterruptHandler(SecondInterrupt::Report, BreakAndClose::StopGently);
    const std::vector<TerminalResult> results = ApplyToAll(o, *p);
    // The highest exit code of all terminals becomes the process's.
    int code = kExitDone;
    for (const TerminalResult& r : results) {
        code = std::max(code, r.ExitCode());
    }
    std::cout << ApplySummary(results);
    for (const OutputTarget& report : reports) {
        std::string error;
        const std::string text =
            ReportFormatOf(report.given) == "json" ? ReportJson(results) : ReportCsv(results);
        if (!WriteOutput(report, text, false, error)) {
            Complain(error);
            code = std::max(code, kExitUsage);
        }
    }
    return code;
}

}  // namespace cli
