/*
 * Runs one terminal's job as a chain of steps over a LinkSession, each step announced through
 * Step, which refuses to start once the interrupt or unplug flag is set. Every failure goes
 * through Finish, which records the result and message and returns false, so the && chains in
 * Steps and Write stop at the first false. Check turns an exchange's outcome into a result, and
 * Connect retries a terminal that is not yet ready within the ready wait. JobOutput fills in as
 * steps succeed and is moved out at the end.
 */
#include "runner/terminal_job.h"

#include <chrono>
#include <thread>
#include <utility>

#include "messages/messages.h"
#include "params/form_text.h"
#include "runner/link_session.h"
#include "runner/port_names.h"
#include "serial/port_help.h"
#include "serial/serial_port.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

// A terminal still booting is asked again this often, and a stop is noticed within the slice.
constexpr auto kReadyRetry = std::chrono::seconds(1);
// Sleeping in 50 ms slices means a stop flag is seen at most about 50 ms late, not a whole retry
// second later.
constexpr auto kStopSlice = std::chrono::milliseconds(50);

// Keys come out in the order of the differences, duplicates kept.
std::vector<std::string> KeysOf(const std::vector<profile::Difference>& differences) {
    std::vector<std::string> keys;
    for (const profile::Difference& d : differences) {
        keys.push_back(d.key);
    }
    return keys;
}

class Job {
public:
    // The device is resolved once from the port as given; an empty device makes Open report
    // NoDevice without trying the port.
    explicit Job(const JobOptions& o) : m_o(o), m_start(Clock::now()) {
        m_out.result.port = o.port;
        m_out.result.device = DeviceOfPort(o.port);
    }

    JobOutput Run() {
        // onSent stays empty without a lease; only the running-set download matters, since only it
        // carries the leased address.
        SessionOptions options{m_o.timeoutMs, m_o.trace, m_o.port, m_o.abandoned, {}};
        if (m_o.lease != nullptr) {
            options.onSent = [this](uint8_t command) {
                if (command == CMD_WRITE_RUN) {
                    m_o.lease->Sent();
                }
            };
        }
        LinkSession session(std::move(options));
        Steps(session);
        // Measured from construction, so the open and every retry count, and it is set on failing
        // paths too.
        m_out.result.seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
        return std::move(m_out);
    }

private:
    // Announces the next step; false when an interrupt came first.
    bool Step(cli::Step step) {
        // The interrupt is checked before the unplug, so when both are set the result is
        // Interrupted.
        if (m_o.interrupted != nullptr && m_o.interrupted->load()) {
            Finish(Result::Interrupted, Say(msg::kInterruptedBefore, {NameOf(step)}));
            return false;
        }
        if (Stopping(m_o.unplugged)) {
            Finish(Result::PortError, Say(msg::kUnpluggedBefore, {NameOf(step)}));
            return false;
        }
        // Recorded before the callback, so a later failure leaves step naming where the job
        // stopped.
        m_out.result.step = step;
        if (m_o.onStep) {
            m_o.onStep(step);
        }
        return true;
    }

    // Unlike Finish alone, this marks the job as having reached its end.
    void Done(Result result) {
        m_out.result.step = cli::Step::Done;
        Finish(result);
    }

    // Always false, so callers can return Finish(...) straight out of a bool method.
    bool Finish(Result result, std::string message = {}) {
        m_out.result.result = result;
        m_out.result.message = std::move(message);
        return false;
    }

    // True when the exchange succeeded; otherwise the result is set from its outcome.
    bool Check(const Exchange& e, Result failure) {
        switch (e.outcome) {
            // Failure maps to the caller's result: Refused for writes, NotReady for connect,
            // Timeout for reads.
            case Exchange::Outcome::Success:
                return true;
            case Exchange::Outcome::Failure:
                return Finish(failure, e.text);
            case Exchange::Outcome::LineLost:
                return Finish(Result::PortError, e.text);
            case Exchange::Outcome::TooShort:
                return Finish(Result::Timeout, e.text);
            case Exchange::Outcome::Abandoned:
                return Finish(Result::Interrupted, e.text);
            case Exchange::Outcome::Timeout:
                break;
        }
        // After a Ctrl+C the exchange in flight was let finish; one that got no reply leaves the
        // terminal unfinished rather than failed.
        if (m_o.interrupted != nullptr && m_o.interrupted->load()) {
            return Finish(Result::Interrupted, "interrupted; " + e.text);
        }
        return Finish(Result::Timeout, e.text);
    }

    bool Open(LinkSession& session) {
        if (!Step(cli::Step::Open)) {
            return false;
        }
        if (m_out.result.device.empty() || !session.Open(m_out.result.device)) {
            OpenFailure failure =
                m_out.result.device.empty() ? OpenFailure::NoDevice : session.Port().LastOpenFailure();
            OpenFailureFacts facts =
                GatherOpenFailureFacts(ComNumberOf(m_o.port), failure, m_out.result.device);
            return Finish(Result::PortError, PortDiagnosis(facts));
        }
        return true;
    }

    // Connect, asked again while the terminal answers but is not yet ready, within the ready wait.
    bool Connect(LinkSession& session) {
        // The deadline is fixed once; with readyWaitMs 0, WaitToAskAgain refuses at once, so one
        // attempt is made.
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(m_o.readyWaitMs);
        for (;;) {
            const Exchange e = session.Connect();
            const bool askAgain =
                e.outcome == Exchange::Outcome::Failure || e.outcome == Exchange::Outcome::Timeout;
            // The loop ends on an answer that is neither Failure nor Timeout, or when the wait is
            // refused; if Connect answered at once each time, readyWaitMs 3500 allows attempts
            // near 0, 1, 2 and 3 s, since the next would fall at 4 s.
            if (!askAgain || !WaitToAskAgain(until)) {
                // A retryable answer that was not retried because of a stop is reported as that
                // stop, not as NotReady.
                if (askAgain && Stopping(m_o.interrupted)) {
                    return Finish(Result::Interrupted,
                                  Say(msg::kInterruptedBefore, {NameOf(cli::Step::Connect)}));
                }
                if (askAgain && Stopping(m_o.unplugged)) {
                    return Finish(Result::PortError,
                                  Say(msg::kUnpluggedBefore, {NameOf(cli::Step::Connect)}));
                }
                return Check(e, Result::NotReady);
            }
        }
    }

    static bool Stopping(const std::atomic<bool>* flag) { return flag != nullptr && flag->load(); }

    // False when the next attempt would fall after `until`, or a stop came meanwhile.
    bool WaitToAskAgain(Clock::time_point until) {
        const Clock::time_point next = Clock::now() + kReadyRetry;
        // Checked before sleeping, so no second is spent on an attempt that could not happen.
        if (next > until) {
            return false;
        }
        while (Clock::now() < next) {
            if (Stopping(m_o.unplugged) || Stopping(m_o.interrupted)) {
                return false;
            }
            std::this_thread::sleep_for(kStopSlice);
        }
        return true;
    }

    bool ReadBack(LinkSession& session, RunParamsRecord& run, NetParamsRecord& net) {
        // A failed read-back ends as Timeout, even though the downloads were acknowledged and
        // changed is already filled.
        return Step(cli::Step::VerifyRun) && Check(session.ReadRun(run), Result::Timeout) &&
               Step(cli::Step::VerifyNet) && Check(session.ReadNet(net), Result::Timeout);
    }

    void Steps(LinkSession& session) {
        if (!Open(session)) {
            return;
        }
        if (m_o.kind == JobKind::WorkMode) {
            // A work-mode job skips connect and both reads.
            if (Step(cli::Step::WorkMode) && Check(session.WorkMode(), Result::Timeout)) {
                Done(Result::Written);
            }
            return;
        }
        // Connect is announced once; its retries do not announce it again.
        if (!Step(cli::Step::Connect) || !Connect(session)) {
            return;
        }
        RunParamsRecord run{};
        NetParamsRecord net{};
        if (!Step(cli::Step::ReadRun) || !Check(session.ReadRun(run), Result::Timeout)) {
            return;
        }
        // Reported after the running set is read and before the net set or any download.
        m_out.result.address = FormatAddress(run.terminalAddress);
        if (m_o.onAddress) {
            m_o.onAddress(m_out.result.address);
        }
        if (!Step(cli::Step::ReadNet) || !Check(session.ReadNet(net), Result::Timeout)) {
            return;
        }
        // Kept only when both reads succeeded.
        m_out.run = run;
        m_out.net = net;
        if (m_o.kind == JobKind::Read) {
            Done(Result::Unchanged);
            return;
        }
        // Write returns true also for Unchanged and DryRunDiffers; a failed work-mode exchange
        // replaces the result, while matched stays as Write left it.
        if (Write(session, run, net) && m_o.workModeAfter && Step(cli::Step::WorkMode) &&
            Check(session.WorkMode(), Result::Timeout)) {
            m_out.result.step = cli::Step::Done;
        }
    }

    // True when the terminal ended with exit code 0.
    bool Write(LinkSession& session, const RunParamsRecord& run, const NetParamsRecord& net) {
        RunParamsRecord wantRun = run;
        NetParamsRecord wantNet = net;
        // Requires a non-null profile for a write job.
        profile::Overlay(*m_o.profile, wantRun);
        profile::Overlay(*m_o.profile, wantNet);
        if (m_o.lease != nullptr) {
            std::string why;
            // Taken after both reads and before the differences, so the plan and its keys include
            // the leased address.
            const std::optional<uint32_t> address = m_o.lease->Take(run.terminalAddress, why);
            if (!address) {
                return Finish(Result::NotReady, why);
            }
            wantRun.terminalAddress = *address;
        }
        std::vector<profile::Difference> plan = profile::Differences(run, wantRun);
        // Run and net keys are kept apart so each set's keys join changed only once its own
        // download is acknowledged.
        const std::vector<std::string> runKeys = KeysOf(plan);
        const std::vector<profile::Difference> netPlan = profile::Differences(net, wantNet);
        const std::vector<std::string> netKeys = KeysOf(netPlan);
        plan.insert(plan.end(), netPlan.begin(), netPlan.end());
        if (m_o.onPlan) {
            m_o.onPlan(plan);
        }
        // A dry run with no differences falls through to Unchanged with matched set.
        if (m_o.dryRun && !plan.empty()) {
            // Nothing is sent and the profile is good, so the run succeeds; but the terminal holds
            // other values than the profile, and a dry run that found differences must not read as
            // one that found none.
            m_out.result.differed = KeysOf(plan);
            Done(Result::DryRunDiffers);
            return true;
        }
        if (plan.empty()) {
            m_out.matched = true;
            Done(Result::Unchanged);
            return true;
        }
        // Which sets are downloaded is decided by their bytes, not by the key plan.
        const bool runChanges = !profile::SameBytes(run, wantRun);
        const bool netChanges = !profile::SameBytes(net, wantNet);
        // No running-set download means the terminal already holds the leased address.
        if (!runChanges && m_o.lease != nullptr) {
            m_o.lease->Stored();
        }
        // Each set counts as changed once the terminal acknowledged its download, whatever follows.
        if (runChanges) {
            if (!Step(cli::Step::WriteRun)) {
                return false;
            }
            if (!Check(session.WriteRun(wantRun), Result::Refused)) {
                return false;
            }
            if (m_o.lease != nullptr) {
                // Stored only after the acknowledgement; Sent already fired when the download
                // reached the port.
                m_o.lease->Stored();
            }
            Changed(runKeys);
        }
        if (netChanges) {
            if (!Step(cli::Step::WriteNet) || !Check(session.WriteNet(wantNet), Result::Refused)) {
                return false;
            }
            Changed(netKeys);
        }
        // Without verification, matched stays false.
        if (!m_o.verify) {
            Done(Result::Written);
            return true;
        }
        RunParamsRecord backRun{};
        NetParamsRecord backNet{};
        if (!ReadBack(session, backRun, backNet)) {
            return false;
        }
        // Compares what was asked for with what came back, run keys before net keys.
        std::vector<profile::Difference> differed = profile::Differences(wantRun, backRun);
        std::vector<profile::Difference> netDiffered = profile::Differences(wantNet, backNet);
        differed.insert(differed.end(), netDiffered.begin(), netDiffered.end());
        m_out.result.differed = KeysOf(differed);
        // Done even when the values differ, since every step ran.
        m_out.result.step = cli::Step::Done;
        if (!differed.empty()) {
            // Returning false here also skips the work-mode step after a Differs result.
            return Finish(Result::Differs, Say(msg::kHoldsOtherValues));
        }
        m_out.matched = true;
        Done(Result::Verified);
        return true;
    }

    // Appends, so run keys precede net keys when both sets were written.
    void Changed(const std::vector<std::string>& keys) {
        m_out.result.changed.insert(m_out.result.changed.end(), keys.begin(), keys.end());
    }

    // A reference: the caller's options must outlive Run.
    const JobOptions& m_o;
    Clock::time_point m_start;
    JobOutput m_out;
};

}  // namespace

JobOutput RunTerminalJob(const JobOptions& options) {
    // The Job lives only for this call, and Run moves its output out.
    return Job(options).Run();
}

}  // namespace cli
