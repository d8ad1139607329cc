#include "station/station.h"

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
#include <set>
#include <system_error>
#include <thread>

#include "journal/journal.h"
#include "journal/journal_text.h"
#include "messages/messages.h"
#include "messages/printable_text.h"
#include "params/form_text.h"
#include "runner/port_names.h"
#include "runner/terminal_job.h"
#include "runner/trace_writer.h"
#include "station/port_watch.h"
#include "station/station_screen.h"
#include "station/station_system.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

// How often the watcher and the finished terminals are looked at, and the journal's mark.
constexpr auto kLoopSlice = std::chrono::milliseconds(100);
constexpr auto kPauseSlice = std::chrono::milliseconds(20);
constexpr auto kJournalLook = std::chrono::seconds(1);

// Host name and process start: unique per running station, and readable in the journal.
std::string StationId() {
    return HostName() + "@" + JournalNow() + "/" + std::to_string(ProcessId());
}

struct Terminal {
    PortEvent appeared;
    std::string usbSerial;
    std::string device;
    std::atomic<bool> gone{false};
    std::atomic<bool> abandon{false};  // a second Ctrl+C, or the journal's mark lost for good
    std::atomic<bool> ended{false};
    std::thread thread;
};

// A terminal the system had no thread or memory for.
TerminalResult NoResources(const Terminal& t, const std::exception& e) {
    TerminalResult result;
    result.port = t.appeared.port;
    result.device = t.device;
    result.result = Result::PortError;
    result.step = Step::Open;
    result.message = Say(msg::kNoResources, {e.what()});
    return result;
}

// The rank of a state: a row's state only ever goes up.
int Rank(const std::string& state) {
    return state == kStateVerified ? 2 : state == kStateStored ? 1 : 0;
}

class Station {
public:
    Station(const StationSetup& setup, const StationStop& stop, Journal& journal, StationReports& reports,
            StationScreen& screen, std::string id, TraceQueue* trace)
        : m_s(setup),
          m_o(setup.options),
          m_stop(stop),
          m_journal(journal),
          m_reports(reports),
          m_screen(screen),
          m_id(std::move(id)),
          m_trace(trace) {}

    int Run(PortWatch& watch);

private:
    class Lease;

    void Start(const PortEvent& appeared);
    void Serve(Terminal& t);
    // Sleeps `ms` unless the terminal goes away or Ctrl+C comes first (then false).
    bool Pause(const Terminal& t, unsigned ms) const;
    std::optional<std::string> Reserve(const Terminal& t, uint32_t held, std::string& why);
    // After the terminal's steps: marks, gives back or keeps its address; true when in doubt.
    bool Settle(Lease& lease, bool matched, const std::string& port);
    void Record(Terminal& t, TerminalResult result, const std::string& started, bool inDoubt);
    void Reap();
    // Checks the journal's liveness mark about once a second; false once it stayed lost too long.
    bool KeepJournal();
    // A journal write failed: one line that says where, and no new terminal from here on.
    void JournalFailed(const std::string& where, const JournalError& e);
    size_t Rows() {
        std::lock_guard lock(m_mutex);
        return m_rows;
    }

    const StationSetup& m_s;
    const StationOptions& m_o;
    const StationStop& m_stop;
    Journal& m_journal;
    StationReports& m_reports;
    StationScreen& m_screen;
    std::string m_id;
    TraceQueue* m_trace;
    std::list<std::unique_ptr<Terminal>> m_running;
    std::mutex m_mutex;  // guards what follows; a terminal's row is written whole under it
    size_t m_rows = 0;
    int m_worst = kExitDone;
    bool m_broken = false;         // the journal or a report failed: no new terminal is taken
    bool m_journalFailed = false;  // ... the journal: the station's own exit code
    std::vector<std::string> m_leftInDoubt;
    // Only the watching thread uses these.
    Clock::time_point m_nextLook{};
    std::optional<Clock::time_point> m_lostSince;  // the journal's mark is away since then
    bool m_lostForGood = false;                    // ... for longer than a station may go on
};

// Where a terminal's address stands in the journal, as the terminal's steps go. Sent() comes from
// the link's worker, the rest from the terminal's thread.
class Station::Lease : public AddressLease {
public:
    Lease(Station& station, const Terminal& t) : m_station(station), m_terminal(t) {}

    std::optional<uint32_t> Take(uint32_t held, std::string& why) override {
        std::optional<std::string> reserved = m_station.Reserve(m_terminal, held, why);
        if (!reserved) {
            return std::nullopt;
        }
        std::lock_guard lock(m_mutex);
        address = *reserved;
        stateBefore = m_station.m_journal.LeasedState(address).value_or(kStateReserved);
        return AddressValue(address);
    }

    void Sent() override {
        std::lock_guard lock(m_mutex);
        sent = true;
    }

    // A journal that fails here must not cut the terminal's exchange short: it is told, and the
    // station takes no new terminal.
    void Stored() override {
        std::lock_guard lock(m_mutex);
        held = true;
        try {
            marked = m_station.m_journal.MarkStored(address);
            if (!marked) {
                throw JournalError(JournalFault::kQuery, address + ": not this station's");
            }
        } catch (const JournalError& e) {
            m_station.JournalFailed(std::string(kStateStored) + " " + address, e);
        }
    }

    // Read once the job is over, when no other thread touches them.
    std::string address;      // empty: none leased
    bool sent = false;        // the running-set download carrying it left the port
    bool held = false;        // acknowledged, or the running set needed no download
    bool marked = false;      // the journal marked it stored
    std::string stateBefore;  // the row's state when the lease began

private:
    Station& m_station;
    const Terminal& m_terminal;
    std::mutex m_mutex;
};

bool Station::Pause(const Terminal& t, unsigned ms) const {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        if (t.gone.load() || m_stop.stop.load()) {
            return false;
        }
        std::this_thread::sleep_for(kPauseSlice);
    }
    return !t.gone.load() && !m_stop.stop.load();
}

void Station::JournalFailed(const std::string& where, const JournalError& e) {
    m_screen.Say(Say(msg::kJournalFailed, {m_o.journal, where, DescribeJournalError(e)}));
    std::lock_guard lock(m_mutex);
    m_broken = true;
    m_journalFailed = true;
}

std::optional<std::string> Station::Reserve(const Terminal& t, uint32_t held, std::string& why) {
    const Holder holder{t.usbSerial, t.appeared.port};
    try {
        if (m_s.range) {
            // A terminal plugged again keeps the address the journal knows it by.
            const std::string own = FormatAddress(held);
            const std::optional<TableReservation> again = m_journal.Rework(own, holder);
            if (again == TableReservation::kAgain) {
                return own;
            }
            if (again == TableReservation::kInUse) {
                why = Say(msg::kAddressInUse);
                return std::nullopt;
            }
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
        switch (m_journal.ReserveAddress(*address, holder)) {
            case TableReservation::kNew:
            case TableReservation::kAgain:
                return address;
            case TableReservation::kInUse:
                why = Say(msg::kAddressInUse);
                return std::nullopt;
            case TableReservation::kTaken:
                break;
        }
        why = Say(msg::kAddressUsed);
        return std::nullopt;
    } catch (const JournalError& e) {
        why = DescribeJournalError(e);
        JournalFailed("reserve " + t.appeared.port, e);
        return std::nullopt;
    }
}

void Station::Serve(Terminal& t) {
    if (!Pause(t, m_o.settleMs)) {
        return;
    }
    const std::string started = JournalNow();
    Lease lease(*this, t);
    JobOptions job;
    job.kind = JobKind::Write;
    job.port = t.appeared.port;
    job.profile = &m_s.profile;
    job.workModeAfter = m_o.workMode;
    job.timeoutMs = m_o.timeoutMs;
    job.trace = m_trace;
    job.interrupted = &m_stop.stop;
    job.abandoned = &t.abandon;
    job.readyWaitMs = m_o.readyWaitMs;
    job.unplugged = &t.gone;
    job.lease = &lease;
    JobOutput out;
    try {
        out = RunTerminalJob(job);
    } catch (const std::exception& e) {
        // Out of threads or memory (a task limit, no address space left): this terminal fails, the
        // station goes on with the others.
        out.result = NoResources(t, e);
    }
    TerminalResult result = out.result;
    // Unplugged before its port was opened: no row, and it does not count.
    if (result.result == Result::PortError && result.step == Step::Open && t.gone.load() &&
        lease.address.empty()) {
        return;
    }
    const bool inDoubt = Settle(lease, out.matched, result.port);
    result.address = lease.address;
    result.device = t.device;
    Record(t, std::move(result), started, inDoubt);
}

bool Station::Settle(Lease& lease, bool matched, const std::string& port) {
    if (lease.address.empty()) {
        return false;
    }
    const std::string address = lease.address;
    bool inDoubt = false;
    std::string where;
    try {
        if (matched) {
            where = std::string(kStateVerified) + " " + address;
            if (!m_journal.MarkVerified(address)) {
                throw JournalError(JournalFault::kQuery, address + ": not this station's");
            }
        } else if (!lease.sent && !lease.held) {
            // The download carrying it never left the port: no terminal got it from here.
            where = "give-back " + address;
            m_journal.GiveBack(address);
            lease.address.clear();
        } else {
            std::string state = lease.stateBefore;
            if (lease.marked && Rank(state) < Rank(kStateStored)) {
                state = kStateStored;
            }
            inDoubt = state == kStateReserved;
            std::lock_guard lock(m_mutex);
            m_leftInDoubt.push_back(Say(msg::kLeftInDoubt, {port, address, state}));
        }
    } catch (const JournalError& e) {
        JournalFailed(where, e);
    }
    try {
        m_journal.EndLease(address);
    } catch (const JournalError& e) {
        JournalFailed("end " + address, e);
    }
    return inDoubt;
}

void Station::Record(Terminal& t, TerminalResult result, const std::string& started, bool inDoubt) {
    StationRow row{std::move(result), t.usbSerial, started, m_id};
    const TerminalResult& r = row.result;
    try {
        m_journal.RecordRun(RowOf(row));
    } catch (const JournalError& e) {
        JournalFailed("row " + r.port, e);
    }
    std::lock_guard lock(m_mutex);
    std::string problem;
    if (!m_reports.Append(row, problem)) {
        m_screen.Say(problem);
        m_broken = true;
        m_worst = std::max(m_worst, kExitUsage);
    }
    m_screen.Ended(row, inDoubt);
    ++m_rows;
    m_worst = std::max(m_worst, r.ExitCode());
}

void Station::Start(const PortEvent& appeared) {
    auto t = std::make_unique<Terminal>();
    t->appeared = appeared;
    t->device = RealDeviceOfPort(appeared.port);
    // What the system knows of the device wins over what its name seems to say.
    t->usbSerial = UsbSerialOfDevice(t->device).value_or(UsbSerialOfByIdName(appeared.name));
    Terminal& terminal = *t;
    try {
        terminal.thread = std::thread([this, &terminal] {
            Serve(terminal);
            terminal.ended.store(true);
        });
    } catch (const std::system_error& e) {
        Record(terminal, NoResources(terminal, e), JournalNow(), false);
        return;
    }
    m_running.push_back(std::move(t));
}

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

bool Station::KeepJournal() {
    const Clock::time_point now = Clock::now();
    if (now < m_nextLook) {
        return true;
    }
    m_nextLook = now + kJournalLook;
    if (m_journal.KeepAlive()) {
        if (m_lostSince) {
            m_screen.Say(Say(msg::kJournalBack, {m_o.journal}));
            m_lostSince.reset();
        }
        return true;
    }
    if (!m_lostSince) {
        m_screen.Say(Say(msg::kJournalLost, {m_o.journal}));
        m_lostSince = now;
    }
    return now - *m_lostSince < kSessionGrace;
}

int Station::Run(PortWatch& watch) {
    std::deque<PortEvent> waiting;
    std::set<std::string> notPorts;  // entries named as no serial port, while they stay
    const auto full = [&] {
        return m_running.size() >= m_o.jobs || (m_o.once != 0 && Rows() + m_running.size() >= m_o.once);
    };
    const auto stopping = [&] {
        std::lock_guard lock(m_mutex);
        return m_stop.stop.load() || m_broken || (m_o.once != 0 && m_rows >= m_o.once);
    };
    while (!stopping() || !m_running.empty()) {
        for (const PortEvent& e : watch.Next(kLoopSlice)) {
            if (e.kind == PortEvent::Kind::Appeared) {
                if (!IsSerialDevice(e.port)) {
                    if (notPorts.insert(e.name).second) {
                        m_screen.Say(Say(msg::kNotSerialPort, {e.port}));
                    }
                    continue;
                }
                waiting.push_back(e);
                continue;
            }
            notPorts.erase(e.name);
            std::erase_if(waiting, [&](const PortEvent& w) { return w.name == e.name; });
            for (const auto& t : m_running) {
                if (t->appeared.name == e.name) {
                    t->gone.store(true);
                }
            }
        }
        Reap();
        if (!m_lostForGood && !KeepJournal()) {
            // Its mark stayed away too long: another station may soon release what this one has
            // in flight, so nothing more may leave for those terminals.
            m_lostForGood = true;
            JournalFailed("connection", JournalError(JournalFault::kLost, m_o.journal));
        }
        const bool abandon = m_stop.abandon.load() || m_lostForGood;
        for (const auto& t : m_running) {
            if (abandon) {
                t->abandon.store(true);
            }
        }
        // A port back while its earlier appearance is still being worked on waits for that one:
        // two jobs on one port would fight over it.
        const auto busy = [&](const PortEvent& e) {
            return std::any_of(m_running.begin(), m_running.end(),
                               [&](const auto& t) { return t->appeared.name == e.name; });
        };
        for (auto it = waiting.begin(); it != waiting.end() && !m_lostSince && !stopping() && !full();) {
            if (busy(*it)) {
                ++it;
                continue;
            }
            Start(*it);
            it = waiting.erase(it);
        }
    }
    std::lock_guard lock(m_mutex);
    for (const std::string& line : m_leftInDoubt) {
        m_screen.Say(line);
    }
    if (m_stop.stop.load()) {
        return kExitInterrupted;
    }
    return m_journalFailed ? std::max(m_worst, kExitJournal) : m_worst;
}

}  // namespace

int ServeStation(const StationSetup& setup, const StationStop& stop) {
    const StationOptions& o = setup.options;
    const std::string id = StationId();
    std::unique_ptr<Journal> journal;
    try {
        journal = OpenJournal(o.journal, JournalRole::kStation, id);
    } catch (const JournalError& e) {
        Complain(PrintableText(DescribeJournalError(e)));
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
        Complain(PrintableText(Say(msg::kCannotWatch, {o.watch, e.what()})));
        return kExitUsage;
    }
    StationScreen screen(stdout, o.quiet);
    try {
        for (const AddressRow& row : journal->InDoubt()) {
            // The row's names were written by whichever station reserved it.
            std::cerr << PrintableText(Say(msg::kInDoubtAtStart,
                                           {row.address, row.port, row.usbSerial, row.station, o.journal}))
                      << '\n';
        }
    } catch (const JournalError& e) {
        Complain(PrintableText(DescribeJournalError(e)));
        return kExitUsage;
    }
    if (stop.watching) {
        stop.watching();
    }
    const std::string watching =
        WatchesFolder() ? Say(msg::kWatching, {id, o.watch}) : Say(msg::kWatchingComNames, {id});
    std::cerr << PrintableText(watching) << std::endl;
    std::optional<TraceWriter> trace;
    if (!o.traceFile.empty()) {
        trace.emplace(o.traceFile, true);
    }
    Station station(setup, stop, *journal, reports, screen, id, trace ? trace->Sink() : nullptr);
    return station.Run(*watch);
}

}  // namespace cli
