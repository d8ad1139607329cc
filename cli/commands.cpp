#include "cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/json.h"
#include "cli/ports.h"
#include "cli/progress.h"
#include "cli/terminal_job.h"
#include "params/atomic_file.h"
#include "params/form_text.h"

namespace cli {

namespace {

std::optional<profile::Profile> LoadOrReport(const std::string& file) {
    profile::LoadResult loaded = profile::ReadProfileFile(file);
    for (const profile::Error& e : loaded.errors) {
        std::cerr << "quorvane-cli: " << e.Text() << '\n';
    }
    return loaded.profile;
}

// Status texts span lines; a summary row must not.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') {
            continue;
        }
        out += c == '\n' ? std::string("; ") : std::string(1, c);
    }
    return out;
}

void ReportFailure(const TerminalResult& r) {
    if (r.exitCode != kExitDone) {
        std::cerr << "quorvane-cli: " << r.port << ": " << r.result << " at " << r.step
                  << (r.message.empty() ? "" : ": " + OneLine(r.message)) << '\n';
    }
}

// One terminal in this process, with its progress line and Ctrl+C handling.
JobOutput RunOne(JobOptions job, const Common& common) {
    InstallInterruptHandler(SecondInterrupt::ExitAtOnce);
    Progress progress({job.port}, common.quiet, StderrIsTerminal());
    job.timeoutMs = common.timeoutMs;
    job.traceFile = common.traceFile;
    job.interrupted = &InterruptRequested();
    job.onStep = [&](const std::string& step) { progress.Step(0, step); };
    job.onAddress = [&](const std::string& address) { progress.Address(0, address); };
    JobOutput out = RunTerminalJob(job);
    progress.Address(0, out.result.address);
    progress.Done(0, out.result.result);
    ReportFailure(out.result);
    return out;
}

std::string TenthsJson(const profile::Value& v) {
    return FormatTenths(static_cast<int16_t>(std::get<int64_t>(v)));
}

std::string ValueJson(const std::string& key, const profile::Value& v) {
    if (const auto* text = std::get_if<std::string>(&v)) {
        return json::Quote(*text);
    }
    if (const auto* flag = std::get_if<bool>(&v)) {
        return *flag ? "true" : "false";
    }
    if (const auto* ip = std::get_if<win::IpAddress>(&v)) {
        return json::Quote(std::to_string((*ip)[0]) + "." + std::to_string((*ip)[1]) + "." +
                           std::to_string((*ip)[2]) + "." + std::to_string((*ip)[3]));
    }
    if (key == "network.ip_mode") {
        return std::get<int64_t>(v) == 0 ? "\"static\"" : "\"dhcp\"";
    }
    if (key == "running.address") {
        return json::Quote(FormatAddress(static_cast<uint32_t>(std::get<int64_t>(v))));
    }
    if (key.rfind("running.temperature.", 0) == 0 || key.rfind("running.humidity.", 0) == 0) {
        return TenthsJson(v);
    }
    return std::to_string(std::get<int64_t>(v));
}

}  // namespace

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
            for (size_t start = 0, dot; start <= key.size(); start = dot + 1) {
                dot = std::min(key.find('.', start), key.size());
                parts.push_back(key.substr(start, dot - start));
            }
            size_t common = 0;
            while (common < open.size() && common + 1 < parts.size() && open[common] == parts[common]) {
                ++common;
            }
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
    out += std::string(open.size(), '}');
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
    JobOptions job;
    job.kind = JobKind::Read;
    job.port = port;
    JobOutput out = RunOne(job, common);
    if (out.result.exitCode != kExitDone) {
        return out.result.exitCode;
    }
    profile::Profile p = profile::ProfileFromRecords(&*out.run, &*out.net, {withPassword, withAddress});
    if (!outFile.empty()) {
        std::string error;
        if (!profile::WriteProfileFile(outFile, p, error)) {
            std::cerr << "quorvane-cli: " << error << '\n';
            return kExitUsage;
        }
        return kExitDone;
    }
    std::cout << (json ? ProfileJson(p) : profile::FormatProfile(p));
    return kExitDone;
}

int RunWrite(const std::string& port, const std::string& file, const std::string& address, bool dryRun,
             bool noVerify, const Common& common) {
    std::optional<profile::Profile> p = LoadOrReport(file);
    if (!p) {
        return kExitUsage;
    }
    if (!address.empty()) {
        uint32_t value = 0;
        if (std::string problem = AddressProblem(address, &value); !problem.empty()) {
            std::cerr << "quorvane-cli: --address " << address << ": " << problem << '\n';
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
    job.onPlan = [](const std::vector<profile::Difference>& plan) {
        if (plan.empty()) {
            std::cout << "no differences: the terminal holds the profile's values\n";
        }
        for (const profile::Difference& d : plan) {
            std::cout << d.key << " (" << d.label << "): " << d.one << " -> " << d.other << '\n';
        }
        std::cout.flush();
    };
    JobOutput out = RunOne(job, common);
    if (out.result.exitCode == kExitDone || out.result.result == "differs") {
        std::cout << out.result.port << ": " << (dryRun ? "dry run, nothing sent" : out.result.result)
                  << '\n';
    }
    for (const std::string& key : out.result.differed) {
        std::cout << "differs: " << key << '\n';
    }
    return out.result.exitCode;
}

int RunWorkMode(const std::string& port, const Common& common) {
    JobOptions job;
    job.kind = JobKind::WorkMode;
    job.port = port;
    return RunOne(job, common).result.exitCode;
}

int RunApply(ApplyOptions o) {
    for (const std::string& report : o.reports) {
        if (ReportFormatOf(report).empty()) {
            std::cerr << "quorvane-cli: --report " << report << ": the name must end in .json or .csv\n";
            return kExitUsage;
        }
    }
    std::optional<profile::Profile> p = LoadOrReport(o.profileFile);
    if (!p) {
        return kExitUsage;
    }
    if (p->values.count("running.address") != 0 && !o.withAddress) {
        std::cerr << "quorvane-cli: " << o.profileFile
                  << ": running.address: the profile holds a terminal address; a batch would give every "
                     "terminal the same one (use --with-address if that is meant)\n";
        return kExitUsage;
    }
    InstallInterruptHandler(SecondInterrupt::Report);
    const std::vector<TerminalResult> results = ApplyToAll(o);
    int code = kExitDone;
    for (const TerminalResult& r : results) {
        code = std::max(code, r.exitCode);
        std::cout << r.port << "  " << (r.device.empty() ? "-" : r.device) << "  "
                  << (r.address.empty() ? "--------" : r.address) << "  " << r.result << "  " << r.exitCode;
        if (r.exitCode != kExitDone) {
            std::cout << "  at " << r.step << (r.message.empty() ? "" : ": " + OneLine(r.message));
        }
        std::cout << '\n';
    }
    for (const std::string& report : o.reports) {
        std::string error;
        const std::string text = ReportFormatOf(report) == "json" ? ReportJson(results) : ReportCsv(results);
        if (!ReplaceFileContents(report, text, false, error)) {
            std::cerr << "quorvane-cli: " << error << '\n';
            code = std::max(code, kExitUsage);
        }
    }
    return code;
}

int RunChild(const std::string& file, const std::string& port, bool workMode, const Common& common) {
    InstallInterruptHandler(SecondInterrupt::ExitAtOnce);
    profile::LoadResult loaded = profile::ReadProfileFile(file);
    JobOptions job;
    job.kind = JobKind::Write;
    job.port = port;
    job.timeoutMs = common.timeoutMs;
    job.traceFile = common.traceFile;
    job.tracePortPrefix = true;
    job.workModeAfter = workMode;
    job.interrupted = &InterruptRequested();
    job.onStep = [](const std::string& step) {
        std::printf("{\"step\": %s}\n", json::Quote(step).c_str());
        std::fflush(stdout);
    };
    job.onAddress = [](const std::string& address) {
        std::printf("{\"address\": %s}\n", json::Quote(address).c_str());
        std::fflush(stdout);
    };
    TerminalResult result;
    if (!loaded.profile) {
        result.port = port;
        result.result = "refused";
        result.exitCode = kExitUsage;
        result.message = loaded.errors.empty() ? "" : loaded.errors[0].Text();
    } else {
        job.profile = &*loaded.profile;
        result = RunTerminalJob(job).result;
    }
    std::printf("%s\n", ResultToJson(result).c_str());
    std::fflush(stdout);
    return result.exitCode;
}

}  // namespace cli
