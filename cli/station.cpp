/*
 * Runs the production station. A loop polls the port watcher, queues ports that appear and starts
 * one thread per terminal. Each thread waits for its port to settle, then runs a write job that
 * reserves the address from the journal mid-exchange. Afterwards it settles that address in the
 * journal and records a row. The threads share the row count, the worst exit code, the broken flag
 * and the in-doubt notes under one mutex; the loop joins finished threads and ends only once none
 * is left running.
 */
#include "cli/station.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/interrupt.h"
#include "cli/journal.h"
#include "cli/journal_command.h"
#include "cli/messages.h"
#include "cli/port_names.h"
#include "cli/port_watch.h"
#include "cli/station_screen.h"
#include "cli/terminal_job.h"
#include "cli/trace_writer.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

// How often the watcher and the finished terminals are looked at.
constexpr auto kLoopSlice = std::chrono::milliseconds(100);
// Pause checks for unplugging or Ctrl+C at this step, so a wait ends at most about 20 ms after
// either.
constexpr auto kPauseSlice = std::chrono::milliseconds(20);

// Host name and process start: unique per running station, and readable in the journal.
std::string StationId() {
    char host[256] = {};
    // The buffer starts zeroed and gethostname gets one byte less, so the name stays NUL-ended
    // even when cut short.
    gethostname(host, sizeof host - 1);
    return std::string(host) + "@" + JournalNow() + "/" + std::to_string(getpid());
}

// Held by pointer in the list, so the reference its thread captures stays put while other entries
// are added or erased. The loop sets gone and the job reads it; the thread sets ended as its last
// act.
struct Terminal {
    PortEvent appeared;
    std::string usbSerial;
    std::string device;
    std::atomic<bool> gone{false};
    std::atomic<bool> ended{false};
    std::thread thread;
};

class Station {
public:
    Station(const StationSetup& setup, Journal& journal, StationReports& reports, StationScreen& screen,
            std::string id, TraceQueue* trace)
        : m_s(setup),
          m_o(setup.options),
          m_journal(journal),
          m_reports(reports),
          m_screen(screen),
          m_id(std::move(id)),
          m_trace(trace) {}

    int Run(PortWatch& watch);

private:
    void Start(const PortEvent& appeared);
    void Serve(Terminal& t);
    // Sleeps `ms` unless the terminal goes away or Ctrl+C comes first (then false).
    bool Pause(const Terminal& t, unsigned ms) const;
    std::optional<std::string> Reserve(const Terminal& t, std::string& why);
    void Record(Terminal& t, TerminalResult result, const std::string& started, bool inDoubt);
    void Reap();
    size_t Rows() {
        // Locked because Record, on terminal threads, raises the count.
        std::lock_guard lock(m_mutex);
        return m_rows;
    }

    const StationSetup& m_s;
    const StationOptions& m_o;
    Journal& m_journal;
    StationReports& m_reports;
    StationScreen& m_screen;
    std::string m_id;
    TraceQueue* m_trace;
    // Only the loop thread (Run, Start, Reap) touches this list, so it is not under the mutex.
    std::list<std::unique_ptr<Terminal>> m_running;
    std::mutex m_mutex;  // guards what follows; a terminal's row is written whole under it
    size_t m_rows = 0;
    int m_worst = kExitDone;
    bool m_broken = false;  // the journal or a report failed: no new terminal is taken
    std::vector<std::string> m_leftInDoubt;
};

bool Station::Pause(const Terminal& t, unsigned ms) const {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        if (t.gone.load() || InterruptRequested().load()) {
            return false;
        }
        std::this_thread::sleep_for(kPauseSlice);
    }
    // A deadline reached does not hide an unplug or Ctrl+C that came during the last slice.
    return !t.gone.load() && !InterruptRequested().load();
}

// Called from inside the job once an address is needed; on failure why holds the reason and
// nothing is reserved. A range takes the next free address from the journal. A table gives a fixed
// address that the journal must still accept, and kTaken means another holder has it. A journal
// error marks the station broken, so the loop starts no further terminal.
std::optional<std::string> Station::Reserve(const Terminal& t, std::string& why) {
    const Holder holder{t.usbSerial, t.appeared.port};
    try {
        if (m_s.range) {
            std::optional<std::string> address =
                m_journal.ReserveInRange(m_s.range->first, m_s.range->last, holder);
            if (!address) {
                why = Say(msg::kRangeUsedUp);
            }
            return address;
        }
        const std::optional<std::string> address =
            TableAddressFor(*m_s.table, t.usbSerial, t.appeared.name, t.appeared.port, t.device);
        if (!address) {
            why = Say(msg::kNoTableAddress);
            return std::nullopt;
        }
        if (m_journal.ReserveAddress(*address, holder) == TableReservation::kTaken) {
            why = Say(msg::kAddressUsed);
            return std::nullopt;
        }
        return address;
    } catch (const JournalError& e) {
        why = DescribeJournalError(e);
        std::lock_guard lock(m_mutex);
        m_broken = true;
        return std::nullopt;
    }
}

// Runs on the terminal's own thread. The reserved address ends up given back, marked verified, or
// left reserved or stored and noted as in doubt. Which one depends on whether the download left
// the port, whether it was stored and how the job ended. Journal failures set broken and raise the
// worst code to kExitUsage before the row is recorded.
void Station::Serve(Terminal& t) {
    if (!Pause(t, m_o.settleMs)) {
        return;
    }
    const std::string started = JournalNow();
    std::string address;
    std::atomic<bool> sent{false};  // set on the link's worker
    bool stored = false;
    std::string journalProblem;
    JobOptions job;
    job.kind = JobKind::Write;
    job.port = t.appeared.port;
    job.profile = &m_s.profile;
    job.workModeAfter = m_o.workMode;
    job.timeoutMs = m_o.timeoutMs;
    job.trace = m_trace;
    job.interrupted = &InterruptRequested();
    job.abandoned = &AbandonRequested();
    job.readyWaitMs = m_o.readyWaitMs;
    job.unplugged = &t.gone;
    // Working mode is asked for only once the read-back matched.
    bool readBackMatched = false;
    // Seeing the work-mode step means the read-back matched, even if the job fails afterwards.
    job.onStep = [&](const std::string& step) { readBackMatched = readBackMatched || step == "work-mode"; };
    job.assignAddress = [&](std::string& why) -> std::optional<uint32_t> {
        std::optional<std::string> reserved = Reserve(t, why);
        if (!reserved) {
            return std::nullopt;
        }
        address = *reserved;
        return AddressValue(address);
    };
    job.onRunSent = [&] { sent = true; };
    // A journal that fails here must not cut the terminal's exchange short: it is told afterwards.
    job.onRunStored = [&] {
        try {
            stored = m_journal.MarkStored(address);
        } catch (const JournalError& e) {
            journalProblem = DescribeJournalError(e);
        }
    };
    TerminalResult result = RunTerminalJob(job).result;
    // Unplugged before its port was opened: no row, and it does not count.
    if (result.result == "port_error" && result.step == "open" && t.gone.load()) {
        return;
    }
    bool inDoubt = false;
    try {
        // If no address was reserved, none of these branches touches the journal.
        if (!address.empty() && !sent && !stored) {
            // The download carrying it never left the port: no terminal can hold it.
            m_journal.GiveBack(address);
            address.clear();
        } else if (stored && (result.exitCode == kExitDone || readBackMatched)) {
            m_journal.MarkVerified(address);
        } else if (!address.empty()) {
            // The screen flags only an address never marked stored; stored ones are still listed
            // in the notes printed at the end.
            inDoubt = !stored;
            std::lock_guard lock(m_mutex);
            m_leftInDoubt.push_back(
                Say(msg::kLeftInDoubt, {result.port, address, stored ? kStateStored : kStateReserved}));
        }
    } catch (const JournalError& e) {
        journalProblem = DescribeJournalError(e);
    }
    if (!journalProblem.empty()) {
        m_screen.Say(journalProblem);
        std::lock_guard lock(m_mutex);
        m_broken = true;
        m_worst = std::max(m_worst, kExitUsage);
    }
    result.address = address;
    result.device = t.device;
    Record(t, std::move(result), started, inDoubt);
}

// The whole step runs under the mutex, so one terminal's journal row, report line and screen row
// never interleave with another's. Each failing write marks the station broken and lifts the worst
// code to at least kExitUsage. The job's own exit code is folded in last, whatever the writes did.
void Station::Record(Terminal& t, TerminalResult result, const std::string& started, bool inDoubt) {
    StationRow row{std::move(result), t.usbSerial, started, m_id};
    const TerminalResult& r = row.result;
    std::lock_guard lock(m_mutex);
    try {
        m_journal.RecordRun(RunRow{0, started, m_id, r.port, r.device, t.usbSerial, r.address, r.result,
                                   r.exitCode, r.changed, r.differed, r.seconds, ReportStep(r.step)});
    } catch (const JournalError& e) {
        m_screen.Say(DescribeJournalError(e));
        m_broken = true;
        m_worst = std::max(m_worst, kExitUsage);
    }
    std::string problem;
    if (!m_reports.Append(row, problem)) {
        m_screen.Say(problem);
        m_broken = true;
        m_worst = std::max(m_worst, kExitUsage);
    }
    m_screen.Ended(row, inDoubt);
    ++m_rows;
    m_worst = std::max(m_worst, r.exitCode);
}

// Called only on the loop thread.
void Station::Start(const PortEvent& appeared) {
    auto t = std::make_unique<Terminal>();
    t->appeared = appeared;
    t->device = RealDeviceOfPort(appeared.port);
    // What the system knows of the device wins over what its name seems to say.
    t->usbSerial = UsbSerialOfDevice(t->device).value_or(UsbSerialOfByIdName(appeared.name));
    Terminal& terminal = *t;
    m_running.push_back(std::move(t));
    // The thread captures a reference to the list entry; it stays valid because Reap erases an
    // entry only after joining its thread.
    terminal.thread = std::thread([this, &terminal] {
        Serve(terminal);
        // Set after Serve returns, so Reap's join waits for nothing more than the thread's exit.
        terminal.ended.store(true);
    });
}

// Joins only threads that flagged ended, so the loop never blocks on a terminal still being worked
// on.
void Station::Reap() {
    for (auto it = m_running.begin(); it != m_running.end();) {
        if ((*it)->ended.load()) {
            (*it)->thread.join();
            it = m_running.erase(it);
        } else {
            ++it;
        }
    }
}

int Station::Run(PortWatch& watch) {
    std::deque<PortEvent> waiting;
    // Rows and running terminals count together: with --once 3, one row and two running, nothing
    // new starts. 0 means no limit.
    const auto full = [&] { return m_o.once != 0 && Rows() + m_running.size() >= m_o.once; };
    // Ctrl+C, a broken journal or report, or enough rows stops new starts. The loop still runs
    // until every running terminal has ended and been reaped.
    const auto stopping = [&] {
        std::lock_guard lock(m_mutex);
        return InterruptRequested().load() || m_broken || (m_o.once != 0 && m_rows >= m_o.once);
    };
    while (!stopping() || !m_running.empty()) {
        for (const PortEvent& e : watch.Next(kLoopSlice)) {
            if (e.kind == PortEvent::Kind::Appeared) {
                waiting.push_back(e);
                continue;
            }
            // Any other event counts as the port going away. A queued appearance of the same name
            // is dropped, and a running terminal on it is flagged gone, which ends its pauses and
            // reaches its job as unplugged.
            std::erase_if(waiting, [&](const PortEvent& w) { return w.name == e.name; });
            for (const auto& t : m_running) {
                if (t->appeared.name == e.name) {
                    t->gone.store(true);
                }
            }
        }
        Reap();
        while (!stopping() && !waiting.empty() && !full()) {
            Start(waiting.front());
            waiting.pop_front();
        }
    }
    // The notes are printed only after all threads are joined, so the list is complete; Ctrl+C
    // outranks the worst code.
    std::lock_guard lock(m_mutex);
    for (const std::string& line : m_leftInDoubt) {
        m_screen.Say(line);
    }
    if (InterruptRequested().load()) {
        return kExitInterrupted;
    }
    return m_worst;
}

}  // namespace

// Opens the journal, the reports and the watcher in turn, and reports any in-doubt addresses left
// from earlier runs, all before the interrupt handler is installed. Any failure before serving
// returns kExitUsage.
int ServeStation(const StationSetup& setup) {
    const StationOptions& o = setup.options;
    const std::string id = StationId();
    std::unique_ptr<Journal> journal;
    try {
        journal = OpenJournal(o.journal, JournalRole::kStation, id);
    } catch (const JournalError& e) {
        Complain(DescribeJournalError(e));
        return kExitUsage;
    }
    StationReports reports;
    std::string problem;
    if (!reports.Open(setup.reports, problem)) {
        Complain(problem);
        return kExitUsage;
    }
    std::unique_ptr<PortWatch> watch;
    try {
        watch = std::make_unique<PortWatch>(o.watch, o.includePresent);
    } catch (const std::exception& e) {
        Complain(Say(msg::kCannotWatch, {o.watch, e.what()}));
        return kExitUsage;
    }
    StationScreen screen(stdout, o.quiet);
    try {
        for (const AddressRow& row : journal->InDoubt()) {
            std::cerr << Say(msg::kInDoubtAtStart,
                             {row.address, row.port, row.usbSerial, row.station, o.journal})
                      << '\n';
        }
    } catch (const JournalError& e) {
        Complain(DescribeJournalError(e));
        return kExitUsage;
    }
    InstallInterruptHandler(SecondInterrupt::Report);
    std::cerr << Say(msg::kWatching, {id, o.watch}) << std::endl;
    std::optional<TraceWriter> trace;
    if (!o.traceFile.empty()) {
        trace.emplace(o.traceFile, true);
    }
    Station station(setup, *journal, reports, screen, id, trace ? trace->Sink() : nullptr);
    return station.Run(*watch);
}

}  // namespace cli
