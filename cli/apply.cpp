#include "cli/apply.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/json.h"
#include "cli/launcher.h"
#include "cli/messages.h"
#include "cli/port_names.h"
#include "cli/progress.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

// A child that outlives every exchange it can make (each at most the reply timeout and a grace) has
// hung: it is ended and its terminal reported as timed out.
constexpr unsigned kExchanges = 9;
constexpr unsigned kGraceMs = 5000;

struct Running {
    size_t index;
    ChildProcess child;
    Clock::time_point start;
    Clock::time_point deadline;
    std::optional<TerminalResult> result;
    std::string step = "open";
    std::string address;
    bool killed = false;
};

TerminalResult Unfinished(const std::string& port, const std::string& result, int code,
                          const std::string& step, const std::string& message) {
    TerminalResult r;
    r.port = port;
    r.device = RealDeviceOfPort(port);
    r.result = result;
    r.exitCode = code;
    r.step = step;
    r.message = message;
    return r;
}

}  // namespace

std::vector<std::string> ChildArguments(const ApplyOptions& o, const std::string& port) {
    std::vector<std::string> args{"terminal", o.profileFile, port, "--timeout", std::to_string(o.timeoutMs)};
    if (!o.traceFile.empty()) {
        args.insert(args.end(), {"--trace", o.traceFile});
    }
    if (o.workMode) {
        args.emplace_back("--work-mode");
    }
    if (o.dryRun) {
        args.emplace_back("--dry-run");
    }
    if (o.noVerify) {
        args.emplace_back("--no-verify");
    }
    return args;
}

std::vector<TerminalResult> ApplyToAll(const ApplyOptions& o) {
    const size_t count = o.ports.size();
    const size_t jobs = o.jobs == 0 ? count : std::min<size_t>(o.jobs, count);
    const auto limit = std::chrono::milliseconds(kExchanges * (o.timeoutMs + kGraceMs));
    std::vector<std::optional<TerminalResult>> results(count);
    std::vector<Running> running;
    Progress progress(o.ports, o.quiet, StderrIsTerminal());
    size_t next = 0;
    bool forwarded = false;
    bool killedAll = false;

    while (true) {
        const bool stopping = InterruptRequested().load();
        while (!stopping && running.size() < jobs && next < count) {
            std::string error;
            std::optional<ChildProcess> child = SpawnSelf(ChildArguments(o, o.ports[next]), error);
            if (!child) {
                results[next] = Unfinished(o.ports[next], "port_error", kExitPort, "open", error);
                progress.Done(next, "port_error");
            } else {
                const auto now = Clock::now();
                running.push_back(
                    Running{next, *child, now, now + limit, std::nullopt, "starting", "", false});
                progress.Step(next, "starting");
            }
            ++next;
        }
        if (running.empty() && (next >= count || stopping)) {
            break;
        }
        // First Ctrl+C: each child finishes its exchange in flight; second: they end at once.
        if (stopping && !forwarded) {
            for (const Running& r : running) {
                InterruptChild(r.child);
            }
            forwarded = true;
        }
        if (Interrupts() >= 2 && !killedAll) {
            for (Running& r : running) {
                KillChild(r.child);
                r.killed = true;
            }
            killedAll = true;
        }

        std::vector<ChildProcess*> children;
        for (Running& r : running) {
            children.push_back(&r.child);
        }
        const auto lines = ReadLines(children, std::chrono::milliseconds(100));
        for (size_t i = 0; i < running.size(); ++i) {
            Running& r = running[i];
            for (const std::string& line : lines[i]) {
                if (std::optional<TerminalResult> result = ResultFromJson(line)) {
                    r.result = result;
                    continue;
                }
                std::optional<json::Object> event = json::ParseFlatObject(line);
                if (!event) {
                    continue;
                }
                if (auto a = event->find("address"); a != event->end()) {
                    r.address = std::get<std::string>(a->second);
                    progress.Address(r.index, r.address);
                }
                if (auto plan = event->find("plan"); plan != event->end()) {
                    // Each terminal's differences, each line led by its port.
                    for (const std::string& difference : std::get<std::vector<std::string>>(plan->second)) {
                        std::printf("%s: %s\n", o.ports[r.index].c_str(), difference.c_str());
                    }
                    std::fflush(stdout);
                }
                if (auto s = event->find("step"); s != event->end()) {
                    r.step = std::get<std::string>(s->second);
                    progress.Step(r.index, r.step);
                }
            }
            if (!r.child.ended && !r.killed && Clock::now() > r.deadline) {
                KillChild(r.child);
                r.killed = true;
            }
        }
        progress.Tick();

        for (auto it = running.begin(); it != running.end();) {
            if (!it->child.ended) {
                ++it;
                continue;
            }
            const int status = ReapChild(it->child);
            TerminalResult result;
            if (it->result) {
                result = *it->result;
            } else if (killedAll) {
                result = Unfinished(o.ports[it->index], "interrupted", kExitInterrupted, it->step,
                                    Say(msg::kSecondInterrupt));
            } else if (it->killed) {
                result = Unfinished(o.ports[it->index], "timeout", kExitTimeout, it->step,
                                    Say(msg::kChildHung, {std::to_string(limit.count())}));
            } else {
                result = Unfinished(o.ports[it->index], "timeout", kExitTimeout, it->step,
                                    Say(msg::kChildEnded, {std::to_string(status)}));
            }
            if (result.address.empty()) {
                result.address = it->address;
            }
            result.seconds = std::chrono::duration<double>(Clock::now() - it->start).count();
            progress.Done(it->index, result.result);
            results[it->index] = result;
            it = running.erase(it);
        }
    }

    std::vector<TerminalResult> out;
    for (size_t i = 0; i < count; ++i) {
        out.push_back(results[i] ? *results[i]
                                 : Unfinished(o.ports[i], "interrupted", kExitInterrupted, "waiting",
                                              Say(msg::kNotStarted)));
    }
    return out;
}

}  // namespace cli
