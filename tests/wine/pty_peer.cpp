// qv-pty-peer: the Linux end of a serial line for a Windows test program run under Wine, which
// cannot open a pseudo-terminal itself. It opens a pty (or starts quorvane-sim on one), puts the
// slave's path in QUORVANE_COM1 for the command it runs (the Wine runner maps COM1 to it), serves
// the master while the command runs, and exits with the command's status.
//
//   qv-pty-peer [--sim PROGRAM [--sim-arg ARG]...] -- COMMAND [ARGS...]
//
// Each --sim-arg is passed on to the simulator (a fault to play, say). The simulator also keeps a
// gap file (quorvane-sim --gap-file), whose path the command finds in QUORVANE_SIM_GAPS: the
// console's turnaround as the line carried it, which a program under Wine cannot time itself.
//
// Without --sim the peer answers a line protocol of its own (see PeerScript), so the test program
// can make the line do what it needs: echo, send, drip, hold back, report its settings.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_pair.h"
#include "tests/wine/peer_script.h"

extern char** environ;

namespace {

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

// The command's exit status, as a shell would give it.
int ExitStatus(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool Finished(pid_t child, int* status) {
    return waitpid(child, status, WNOHANG) == child;
}

int ServeScript(const std::vector<std::string>& command) {
    testing_support::PtyPair pty;
    setenv("QUORVANE_COM1", pty.SlavePath().c_str(), 1);
    const pid_t child = Spawn(command);
    if (child < 0) {
        std::fprintf(stderr, "qv-pty-peer: cannot start %s\n", command[0].c_str());
        return 127;
    }
    PeerScript script(pty);
    int status = 0;
    while (!Finished(child, &status)) {
        script.Step(std::chrono::milliseconds(20));
    }
    return ExitStatus(status);
}

int ServeSimulator(const std::string& simulator, const std::vector<std::string>& simulatorArgs,
                   const std::vector<std::string>& command) {
    char folder[] = "/tmp/qv-pty-peer.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("qv-pty-peer: mkdtemp");
        return 1;
    }
    const std::string pathFile = std::string(folder) + "/device";
    const std::string gapFile = std::string(folder) + "/gaps";
    std::vector<std::string> simArgs{simulator,     "--path-file",           pathFile, "--gap-file", gapFile,
                                     "--exit-with", std::to_string(getpid())};
    simArgs.insert(simArgs.end(), simulatorArgs.begin(), simulatorArgs.end());
    const pid_t sim = Spawn(simArgs);
    std::string device;
    for (int i = 0; i < 200 && sim > 0 && device.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream(pathFile) >> device;
    }
    unlink(pathFile.c_str());
    const auto cleanUp = [&] {
        if (sim > 0) {
            kill(sim, SIGTERM);
            waitpid(sim, nullptr, 0);
        }
        unlink(gapFile.c_str());
        rmdir(folder);
    };
    if (device.empty()) {
        std::fprintf(stderr, "qv-pty-peer: %s did not start\n", simulator.c_str());
        cleanUp();
        return 1;
    }
    setenv("QUORVANE_COM1", device.c_str(), 1);
    setenv("QUORVANE_SIM_GAPS", gapFile.c_str(), 1);
    const pid_t child = Spawn(command);
    int status = 127 << 8;
    if (child > 0) {
        waitpid(child, &status, 0);
    } else {
        std::fprintf(stderr, "qv-pty-peer: cannot start %s\n", command[0].c_str());
    }
    cleanUp();
    return ExitStatus(status);
}

}  // namespace

int main(int argc, char** argv) {
    std::string simulator;
    std::vector<std::string> simulatorArgs;
    int i = 1;
    if (i + 1 < argc && std::string(argv[i]) == "--sim") {
        simulator = argv[i + 1];
        i += 2;
        while (i + 1 < argc && std::string(argv[i]) == "--sim-arg") {
            simulatorArgs.emplace_back(argv[i + 1]);
            i += 2;
        }
    }
    if (i >= argc || std::string(argv[i]) != "--" || i + 1 >= argc) {
        std::fprintf(stderr, "usage: qv-pty-peer [--sim PROGRAM [--sim-arg ARG]...] -- COMMAND [ARGS...]\n");
        return 2;
    }
    const std::vector<std::string> command(argv + i + 1, argv + argc);
    try {
        return simulator.empty() ? ServeScript(command) : ServeSimulator(simulator, simulatorArgs, command);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv-pty-peer: %s\n", e.what());
        return 1;
    }
}
