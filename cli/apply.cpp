#include "cli/apply.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/progress.h"
#include "messages/messages.h"
#include "messages/printable_text.h"
#include "runner/differences.h"
#include "runner/port_names.h"
#include "runner/terminal_job.h"
#include "runner/trace_writer.h"

namespace cli {

namespace {

// How often the elapsed times on a terminal's progress line are redrawn.
constexpr auto kTick = std::chrono::milliseconds(100);

TerminalResult NotStarted(const std::string& port) {
    TerminalResult r;
    r.port = port;
    r.device = RealDeviceOfPort(port);
    r.result = Result::Interrupted;
    r.message = Say(msg::kNotStarted);
    return r;
}

// What the terminals' threads share: the next port to take, the results, and the progress lines
// and standard output, which one thread writes at a time.
class Batch {
public:
    Batch(const ApplyOptions& o, const profile::Profile& profile, TraceQueue* trace)
        : m_o(o),
          m_profile(profile),
          m_trace(trace),
          m_results(o.ports.size()),
          m_progress(o.ports, o.quiet, StderrIsTerminal()) {}

    // One thread's work: terminals one after another until none is left or Ctrl+C came.
    void Work() {
        for (;;) {
            if (InterruptRequested().load()) {
                break;
            }
            const size_t index = m_next.fetch_add(1);
            if (index >= m_o.ports.size()) {
                break;
            }
            Run(index);
        }
        std::lock_guard lock(m_mutex);
        ++m_threadsDone;
        m_changed.notify_all();
    }

    // Redraws the progress until `threads` threads have ended.
    void Watch(size_t threads) {
        std::unique_lock lock(m_mutex);
        while (m_threadsDone < threads) {
            m_changed.wait_for(lock, kTick);
            m_progress.Tick();
        }
    }

    std::vector<TerminalResult> Results() const {
        std::vector<TerminalResult> out;
        for (size_t i = 0; i < m_results.size(); ++i) {
            out.push_back(m_results[i] ? *m_results[i] : NotStarted(m_o.ports[i]));
        }
        return out;
    }

private:
    void Run(size_t index) {
        const std::string& port = m_o.ports[index];
        JobOptions job;
        job.kind = JobKind::Write;
        job.port = port;
        job.profile = &m_profile;
        job.dryRun = m_o.dryRun;
        job.verify = !m_o.noVerify;
        job.workModeAfter = m_o.workMode;
        job.timeoutMs = m_o.timeoutMs;
        job.trace = m_trace;
        job.interrupted = &InterruptRequested();
        job.abandoned = &AbandonRequested();
        job.onStep = [&](cli::Step step) {
            std::lock_guard lock(m_mutex);
            m_progress.Step(index, step);
        };
        job.onAddress = [&](const std::string& address) {
            std::lock_guard lock(m_mutex);
            m_progress.Address(index, address);
        };
        job.onPlan = [&](const std::vector<profile::Difference>& plan) {
            std::lock_guard lock(m_mutex);
            // Each terminal's differences, each line led by its port.
            for (const std::string& line : PlanLines(plan)) {
                std::printf("%s: %s\n", PrintableText(port).c_str(), line.c_str());
            }
            std::fflush(stdout);
        };
        TerminalResult result = RunTerminalJob(job).result;
        result.device = RealDeviceOfPort(port);
        std::lock_guard lock(m_mutex);
        m_progress.Done(index, result.result);
        m_results[index] = std::move(result);
    }

    const ApplyOptions& m_o;
    const profile::Profile& m_profile;
    TraceQueue* m_trace;
    std::atomic<size_t> m_next{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_threadsDone = 0;
    std::vector<std::optional<TerminalResult>> m_results;
    Progress m_progress;
};

}  // namespace

std::vector<TerminalResult> ApplyToAll(const ApplyOptions& o, const profile::Profile& profile) {
    const size_t count = o.ports.size();
    const size_t jobs = o.jobs == 0 ? count : std::min<size_t>(o.jobs, count);
    // Made first and ended last: every link lets go of it before it closes its file.
    std::optional<TraceWriter> trace;
    if (!o.traceFile.empty()) {
        trace.emplace(o.traceFile, true);
    }
    Batch batch(o, profile, trace ? trace->Sink() : nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < jobs; ++i) {
        threads.emplace_back([&batch] { batch.Work(); });
    }
    batch.Watch(jobs);
    for (std::thread& thread : threads) {
        thread.join();
    }
    return batch.Results();
}

}  // namespace cli
