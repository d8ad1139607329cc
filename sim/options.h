#pragma once
// The command line of quorvane-sim, read by CLI11 as the batch tool's is.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "sim/output.h"
#include "sim/stored.h"
#include "sim/terminal.h"

namespace sim {

struct SimOptions {
    std::string device;    // a serial device to serve; empty: a pseudo-terminal pair of our own
    std::string pathFile;  // where to write the device path as well; empty: nowhere
    long exitWith = 0;     // the process whose end ends the simulator; 0: none
    bool pacing = true;
    Bursts bursts;  // how paced bytes are handed over: one by one unless --burst
    bool verbose = false;
    TerminalSettings terminal;
    std::chrono::milliseconds lateDelay{11000};
    std::optional<uint32_t> seed;
    std::vector<FaultSpec> faults;
    double faultMix = 0.0;    // the probability of each fault on each reply, drawn from the random seed
    StoredPayloads stored;    // --run-payload, --net-payload: what the terminal holds at start
    std::string payloadFile;  // read after them at start and again on each SIGUSR1; empty: none
    std::string dumpFile;     // what the terminal stores, rewritten after every download; empty: none
    std::string gapFile;      // a line per request: its code and the gap after our last byte; empty: none
};

struct ParsedCommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    SimOptions options;
    std::string error;  // one line, for Action::Error
};

// argv[0] is the program name and is not looked at.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

// The --help text: the options by group, then the fault names.
std::string UsageText();

}  // namespace sim
