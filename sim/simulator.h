#pragma once
// quorvane-sim in one object: the line, the request assembler, the terminal, the fault plan and
// the paced output, driven by one loop on one thread. Tests run it in-process on a thread of
// their own and stop it through the flag given to Run.

#include <array>
#include <atomic>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "sim/assembler.h"
#include "sim/faults.h"
#include "sim/line.h"
#include "sim/log.h"
#include "sim/options.h"
#include "sim/output.h"
#include "sim/terminal.h"

namespace sim {

enum class RunEnd {
    Stopped,              // the stop flag was set (SIGINT, SIGTERM)
    WatchedProcessEnded,  // the --exit-with process ended
    LineVanished,         // the vanish fault closed the line
    LineFailed,           // the device went away or failed
};

// Whether a process with this id exists (ours to signal or not).
bool ProcessAlive(long pid);

class Simulator {
public:
    // Diagnostics go to `log`, which must outlive the simulator.
    Simulator(const SimOptions& options, std::ostream& log);

    // Reads the payload file if one is given, then opens the device, or a pseudo-terminal pair
    // when none is given.
    [[nodiscard]] bool Open(std::string& error);
    // Run reads the payload file again each time it finds `flag` set (by SIGUSR1), and clears it.
    void ReloadOn(std::atomic<bool>* flag) { m_reload = flag; }
    // The path the console opens.
    const std::string& DevicePath() const { return m_line.Path(); }

    // Serves the line until `stop` is set or one of the other ends in RunEnd comes.
    RunEnd Run(const std::atomic<bool>& stop);

private:
    // Reads what poll() reported in `events`; false when the line is gone.
    bool Receive(Clock::time_point now, short events);
    bool HandleFrame(std::span<const uint8_t> frame, Clock::time_point now);
    void LogStray();
    // At the end of a run: the stored parameter sets (verbose only) and, with a fault mix,
    // "1200 replies; faults: checksum 31, split 40".
    void LogEnd();
    bool LoadPayloadFile(std::string& error);
    // Rewrites --dump-file, if given, with what the terminal stores now.
    void Dump();
    // Appends the request's line to --gap-file, if given.
    void NoteGap(uint8_t code);

    SimOptions m_options;
    SimLog m_log;
    SimLine m_line;
    RequestAssembler m_assembler;
    Terminal m_terminal;
    FaultPlan m_faults;
    OutputQueue m_output;
    uint32_t m_seed;
    std::mt19937 m_random;
    unsigned m_replies = 0;                             // requests answered (or meant to be, when faulty)
    std::array<unsigned, kFaultKinds> m_faultCounts{};  // by FaultKind
    std::vector<uint8_t> m_stray;  // bytes dropped while hunting for a frame, logged together
    std::atomic<bool>* m_reload = nullptr;
    unsigned m_runDownloads = 0;  // download requests heard, stored or refused
    unsigned m_netDownloads = 0;
    std::ofstream m_gaps;                          // --gap-file, when given
    std::optional<Clock::time_point> m_lastWrite;  // when our last byte went onto the line
    // From our last byte to the first byte of the current request; none before any reply.
    std::optional<std::chrono::microseconds> m_frameGap;
};

}  // namespace sim
