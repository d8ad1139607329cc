/*
 * Ties together the serial line, the request assembler, the terminal model, fault choice and the
 * output queue. Open must succeed before Run. It loads the payload file, writes the first dump,
 * truncates the gap file and opens the line. Run loops until stopped: it handles a reload request,
 * checks the watched process, pumps due reply bytes, then polls the line until the next wake.
 * Receive feeds the bytes it reads to the assembler. HandleFrame answers each complete request
 * through the terminal, alters the reply as the chosen faults say and queues it for sending.
 */
#include "sim/simulator.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>

namespace sim {

namespace {

// The longest the loop sleeps, so the stop flag and the watched process are noticed soon.
constexpr std::chrono::milliseconds kMaxWait{50};
// The watched process is checked at most once every 200 ms, whatever the loop's wait.
constexpr std::chrono::milliseconds kWatchInterval{200};

std::string ByteText(uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", b);
    return text;
}

// Any value other than the work and config modes is reported as abnormal, with its number.
std::string ModeText(uint8_t mode) {
    switch (mode) {
        case MODE_WORK:
            return "working mode (0)";
        case MODE_CONFIG:
            return "configuration mode (1)";
        default:
            return "abnormal mode (" + std::to_string(mode) + ")";
    }
}

}  // namespace

// Signal 0 sends nothing and only tests whether the process exists. EPERM means it exists but
// belongs to another user; errno is read only when kill fails.
bool ProcessAlive(long pid) {
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Payloads from the options are applied here; a payload file read later in Open overrides
// whichever sets it holds.
Simulator::Simulator(const SimOptions& options, std::ostream& log)
    : m_options(options),
      m_log(log, options.verbose),
      m_terminal(options.terminal),
      m_faults(options.faults),
      m_output(options.pacing, options.bursts),
      m_seed(options.seed ? *options.seed : static_cast<uint32_t>(Clock::now().time_since_epoch().count())),
      m_random(m_seed) {
    if (options.stored.run) {
        m_terminal.SetRun(*options.stored.run);
    }
    if (options.stored.net) {
        m_terminal.SetNet(*options.stored.net);
    }
}

// Every check is done before any change, so a bad file leaves the stored parameters as they were.
// A file holding only one set replaces only that set.
bool Simulator::LoadPayloadFile(std::string& error) {
    const std::optional<StoredPayloads> stored = ReadPayloadFile(m_options.payloadFile, error);
    if (!stored) {
        return false;
    }
    if (stored->run) {
        m_terminal.SetRun(*stored->run);
    }
    if (stored->net) {
        m_terminal.SetNet(*stored->net);
    }
    return true;
}

// Carries the download counts with the payloads, so a test can tell that a download arrived even
// when the stored bytes are unchanged.
void Simulator::Dump() {
    if (m_options.dumpFile.empty()) {
        return;
    }
    // Written aside and renamed over the file, so a reader never sees half of it.
    const std::string aside = m_options.dumpFile + ".new";
    {
        std::ofstream out(aside, std::ios::trunc);
        out << "run " << Hex(m_terminal.Run()) << "\nnet " << Hex(m_terminal.Net()) << "\n# downloads run "
            << m_runDownloads << " net " << m_netDownloads << '\n';
        if (!out.flush()) {
            m_log.Note("cannot write " + aside);
            return;
        }
    }
    if (std::rename(aside.c_str(), m_options.dumpFile.c_str()) != 0) {
        m_log.Note("cannot replace " + m_options.dumpFile);
    }
}

// The payload file is read before the first Dump so the dump shows what was loaded. The line is
// opened last, after every file has been checked.
bool Simulator::Open(std::string& error) {
    if (!m_options.payloadFile.empty() && !LoadPayloadFile(error)) {
        return false;
    }
    Dump();
    if (!m_options.gapFile.empty()) {
        m_gaps.open(m_options.gapFile, std::ios::trunc);
        if (!m_gaps) {
            error = "cannot write " + m_options.gapFile;
            return false;
        }
    }
    return m_options.device.empty() ? m_line.OpenPty(error) : m_line.OpenDevice(m_options.device, error);
}

RunEnd Simulator::Run(const std::atomic<bool>& stop) {
    m_log.Note("terminal on " + DevicePath() + ": " + (m_terminal.Ready() ? "ready, " : "not ready, ") +
               ModeText(m_terminal.Mode()) + (m_options.pacing ? ", paced at 4800 baud" : ", no pacing") +
               ", seed " + std::to_string(m_seed));
    // m_lastWrite moves only when bytes really left, so the gap recorded for the next request runs
    // from the last byte written.
    const auto write = [this](const uint8_t* bytes, size_t count) {
        const long written = m_line.Write(bytes, count);
        if (written > 0) {
            m_lastWrite = Clock::now();
        }
        return written;
    };
    // Logs the whole reply as one hex line when it starts, not as its bytes go out.
    const auto started = [this](const Transmission& t) {
        std::vector<uint8_t> all;
        for (const auto& segment : t.segments) {
            all.insert(all.end(), segment.bytes.begin(), segment.bytes.end());
        }
        m_log.Bytes("tx", all);
    };
    Clock::time_point nextWatch = Clock::now();
    while (!stop.load()) {
        // exchange clears the flag as it reads it, so a SIGUSR1 that arrives during the reload is
        // kept for the next turn.
        if (m_reload != nullptr && m_reload->exchange(false)) {
            // A bad file leaves what the terminal holds as it was.
            std::string error;
            m_log.Note(LoadPayloadFile(error) ? "stored parameters reloaded from " + m_options.payloadFile
                                              : error + "; stored parameters kept");
            Dump();
        }
        Clock::time_point now = Clock::now();
        if (m_options.exitWith != 0 && now >= nextWatch) {
            if (!ProcessAlive(m_options.exitWith)) {
                m_log.Note("process " + std::to_string(m_options.exitWith) + " has ended; exiting");
                LogEnd();
                return RunEnd::WatchedProcessEnded;
            }
            nextWatch = now + kWatchInterval;
        }
        // Pumped before polling, so bytes already due go out before the loop sleeps.
        const OutputQueue::Next next = m_output.Pump(now, write, started);
        if (next.lineFailed) {
            m_log.Note("the line failed while sending; exiting");
            return RunEnd::LineFailed;
        }
        auto wait = kMaxWait;
        if (next.wake) {
            // Rounded up so the loop never wakes before the due time; 3.2 ms ahead gives a 4 ms
            // wait. The clamp to 0 to 50 ms keeps the stop flag checked often.
            wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(*next.wake - now),
                              std::chrono::milliseconds{0}, kMaxWait);
        }
        pollfd p{m_line.Fd(), POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(wait.count()));
        // Signals interrupt poll() with EINTR; the loop then goes round and checks the stop flag.
        if (ready < 0 && errno != EINTR) {
            m_log.Note("the line failed; exiting");
            return RunEnd::LineFailed;
        }
        if (ready > 0 && !Receive(Clock::now(), p.revents)) {
            // The vanish fault closes the line before Receive returns false, so a closed line
            // means a deliberate vanish and an open one means a real failure.
            return m_line.IsOpen() ? RunEnd::LineFailed : RunEnd::LineVanished;
        }
    }
    LogEnd();
    return RunEnd::Stopped;
}

// Fault counts are reported only when --fault-mix is set, for example "12 replies; faults: noise
// 3, checksum 1", or "none" when no reply had a fault.
void Simulator::LogEnd() {
    m_log.Bytes("stored running parameters", m_terminal.Run());
    m_log.Bytes("stored network parameters", m_terminal.Net());
    if (m_options.faultMix <= 0.0) {
        return;
    }
    // Ends in ':' until the first count is added; the checks on text.back() rely on that.
    std::string text = std::to_string(m_replies) + " replies; faults:";
    for (size_t kind = 0; kind < kFaultKinds; ++kind) {
        if (m_faultCounts[kind] != 0) {
            text += (text.back() == ':' ? " " : ", ") + std::string(FaultName(static_cast<FaultKind>(kind))) +
                    " " + std::to_string(m_faultCounts[kind]);
        }
    }
    m_log.Note(text.back() == ':' ? text + " none" : text);
}

// Every byte in one read shares `now`, so a frame's gap is timed from the read that held its first
// byte.
bool Simulator::Receive(Clock::time_point now, short events) {
    uint8_t buffer[512];
    const long n = m_line.Read(buffer, sizeof buffer);
    if (n < 0) {
        m_log.Note("the line failed while receiving (device gone?); exiting");
        return false;
    }
    if (n == 0) {
        // A device that hung up reads as empty; only poll() tells it from a quiet line.
        if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            m_log.Note("the line hung up (device gone?); exiting");
            return false;
        }
        return true;
    }
    for (long i = 0; i < n; ++i) {
        // A frame is taken as begun when the assembler was not in a frame before this byte and is
        // in one after it.
        const bool fresh = !m_assembler.InFrame();
        const RequestAssembler::Status status = m_assembler.Feed(buffer[i]);
        if (fresh && m_assembler.InFrame()) {
            m_frameGap.reset();
            if (m_lastWrite) {
                m_frameGap = std::chrono::duration_cast<std::chrono::microseconds>(now - *m_lastWrite);
            }
        }
        switch (status) {
            case RequestAssembler::Status::Pending:
                break;
            case RequestAssembler::Status::Stray:
                // Bytes outside any frame are gathered and logged as one line, before the next
                // frame or at the end of the buffer.
                m_stray.push_back(buffer[i]);
                break;
            case RequestAssembler::Status::Dropped:
                LogStray();
                m_log.Bytes("rx", m_assembler.Frame());
                m_log.Note("malformed request dropped (" + std::string(m_assembler.Problem()) +
                           "), no reply");
                break;
            case RequestAssembler::Status::Frame:
                LogStray();
                if (!HandleFrame(m_assembler.Frame(), now)) {
                    return false;
                }
                break;
        }
    }
    LogStray();
    return true;
}

void Simulator::LogStray() {
    if (!m_stray.empty()) {
        m_log.Bytes("rx (stray, dropped)", m_stray);
        m_stray.clear();
    }
}

// The checks come in a fixed order: the control byte is only noted, then a command code with the
// tag is required, then a known command, then a terminal that is not restarting. Faults are chosen
// only after all of these pass.
bool Simulator::HandleFrame(std::span<const uint8_t> frame, Clock::time_point now) {
    m_log.Bytes("rx", frame);
    if (frame[FRAME_CONTROL_OFFSET] != CTRL_REQUEST) {
        m_log.Note("request with control byte " + ByteText(frame[FRAME_CONTROL_OFFSET]) +
                   ", not 0x20; answered all the same");
    }
    const auto data = frame.subspan(FRAME_DATA_OFFSET, frame[FRAME_LENGTH_OFFSET]);
    if (data.size() < 2 || data[1] != DATA_TAG) {
        m_log.Note("request without a command code and the tag 0xEB ignored");
        return true;
    }
    const uint8_t code = data[0];
    // Noted before the known-command and restart checks, so the gap file gets a line for every
    // request that has a code and the tag.
    NoteGap(code);
    if (!IsKnownCommand(code)) {
        m_log.Note("request with unknown command " + CommandLabel(code) + " ignored");
        return true;
    }
    if (m_terminal.Restarting(now)) {
        m_log.Note("restarting: request " + CommandLabel(code) + " not heard");
        return true;
    }
    FaultSet faults = m_faults.Take(code);
    if (m_options.faultMix > 0.0) {
        AddMixedFaults(faults, code, m_options.faultMix, m_random);
    }
    // Counts every request that reached fault choice, including those answered silently or by
    // vanishing.
    ++m_replies;
    for (size_t kind = 0; kind < kFaultKinds; ++kind) {
        m_faultCounts[kind] += faults.Has(static_cast<FaultKind>(kind)) ? 1 : 0;
    }
    if (!faults.Empty()) {
        m_log.Note("fault " + faults.Names() + " on the reply to " + CommandLabel(code));
    }
    // Returning false makes Run end with RunEnd::LineVanished, because the line is now closed.
    if (faults.Has(FaultKind::Vanish)) {
        m_line.Close();
        m_log.Note(m_options.device.empty() ? "line closed; " + m_line.Path() + " is gone; exiting"
                                            : "line closed; exiting");
        return false;
    }
    Terminal::Answer answer = m_terminal.Handle(data, now, faults.Has(FaultKind::Refuse));
    if (!answer.problem.empty()) {
        m_log.Note(CommandLabel(code) + ": " + answer.problem);
    } else if (code == CMD_WRITE_RUN || code == CMD_WRITE_NET) {
        m_log.Note(CommandLabel(code) + ": download stored");
    }
    // Counted and dumped even when the terminal reported a problem, and before the reply is
    // queued, as --dump-file promises.
    if (code == CMD_WRITE_RUN || code == CMD_WRITE_NET) {
        ++(code == CMD_WRITE_RUN ? m_runDownloads : m_netDownloads);
        Dump();
    }
    if (code == CMD_WORK_MODE) {
        m_log.Note("restarting into working mode, deaf for " +
                   std::to_string(m_options.terminal.restartPause.count()) + " ms");
    }
    // The terminal has already acted on the request; only the reply is withheld.
    if (faults.Has(FaultKind::Silent)) {
        return true;
    }
    CorruptData(faults, code, answer.data);
    const std::vector<uint8_t> reply = BuildReplyFrame(faults, answer.data);
    // Deliver sets the due time and splits the reply into segments; the queue then sends it in due
    // order.
    m_output.Add(Deliver(faults, reply, now, m_options.lateDelay, m_random));
    return true;
}

// Flushed after each line, so a test can read the file while the simulator runs.
void Simulator::NoteGap(uint8_t code) {
    if (!m_gaps.is_open()) {
        return;
    }
    char text[32];
    if (m_frameGap) {
        std::snprintf(text, sizeof text, "%02X %lld\n", code, static_cast<long long>(m_frameGap->count()));
    } else {
        std::snprintf(text, sizeof text, "%02X -\n", code);
    }
    m_gaps << text << std::flush;
}

}  // namespace sim
