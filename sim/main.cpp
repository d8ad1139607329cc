// quorvane-sim: the temperature and humidity terminal on a serial line, for trying the console
// without hardware and for end-to-end tests. See --help.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>

#include "sim/options.h"
#include "sim/simulator.h"

namespace {

// Set by SIGINT and SIGTERM. Simulator::Run reads it once per turn of its loop.
std::atomic<bool> g_stop{false};
// Set by SIGUSR1. The simulator clears it with an exchange when it reloads the stored parameters.
std::atomic<bool> g_reload{false};
// A flag written from a signal handler must be lock-free to be usable there.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// Only stores the flag; the loop acts on it within its longest wait.
extern "C" void OnStopSignal(int) {
    g_stop.store(true);
}

extern "C" void OnReloadSignal(int) {
    g_reload.store(true);
}

// The reload action copies the stop action with its empty mask and zero flags, so only the handler
// differs. With no SA_RESTART, poll() returns EINTR, which Run does not count as a failure. If a
// later sigaction fails, the handlers already installed stay in place.
bool InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction reload = action;
    reload.sa_handler = OnReloadSignal;
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0 &&
           sigaction(SIGUSR1, &reload, nullptr) == 0;
}

// Through a temporary file and a rename, so a script that waits for the file never reads half a path.
bool WritePathFile(const std::string& file, const std::string& path) {
    // The temporary sits next to `file`, so the rename stays on one filesystem. The pid in its
    // name keeps two simulators that share a path file from sharing a temporary.
    const std::string temporary = file + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << path << '\n';
        // A failed open leaves the stream failed as well, so this one test catches both a failed
        // open and a failed write.
        if (!out.flush()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), file.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

int RunSimulator(int argc, char** argv) {
    const sim::ParsedCommandLine parsed = sim::ParseCommandLine(argc, argv);
    if (parsed.action == sim::ParsedCommandLine::Action::Help) {
        std::cout << sim::UsageText();
        return 0;
    }
    if (parsed.action == sim::ParsedCommandLine::Action::Error) {
        std::cerr << "quorvane-sim: " << parsed.error
                  << "\nTry 'quorvane-sim --help' for more information.\n";
        return 2;
    }
    const sim::SimOptions& options = parsed.options;
    // Checked before the line is opened, so a wrong PID fails with status 2 and nothing left to
    // clean up.
    if (options.exitWith != 0 && !sim::ProcessAlive(options.exitWith)) {
        std::cerr << "quorvane-sim: no process " << options.exitWith << " to follow (--exit-with)\n";
        return 2;
    }
    sim::Simulator simulator(options, std::cerr);
    std::string error;
    if (!simulator.Open(error)) {
        std::cerr << "quorvane-sim: " << error << '\n';
        return 1;
    }
    // Installed before the path is printed, so a script that waits for the path and then sends
    // SIGUSR1 always finds the handler in place.
    if (!InstallSignalHandlers()) {
        std::cerr << "quorvane-sim: cannot handle SIGINT, SIGTERM and SIGUSR1\n";
        return 1;
    }
    simulator.ReloadOn(&g_reload);
    // endl flushes, so a reader on a pipe gets the path at once.
    std::cout << simulator.DevicePath() << std::endl;
    if (!options.pathFile.empty() && !WritePathFile(options.pathFile, simulator.DevicePath())) {
        std::cerr << "quorvane-sim: cannot write the path file " << options.pathFile << '\n';
        return 1;
    }
    const sim::RunEnd end = simulator.Run(g_stop);
    if (!options.pathFile.empty()) {
        // Removed whichever way Run ended, even when the line failed.
        std::remove(options.pathFile.c_str());
    }
    // Stopped, the end of the watched process and the vanish fault all give 0.
    return end == sim::RunEnd::LineFailed ? 1 : 0;
}

}  // namespace

// Any exception that escapes the run is reported and gives status 1.
int main(int argc, char** argv) {
    try {
        return RunSimulator(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "quorvane-sim: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "quorvane-sim: unexpected failure\n";
    }
    return 1;
}
