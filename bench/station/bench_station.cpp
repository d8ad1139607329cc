// bench_station: `quorvane-cli station` with simulated terminals, paced like 4800-baud lines,
// appearing in its watched folder every 100 ms. Prints the time from each port's appearance to
// its report row (median and worst over every terminal of every run) beside one terminal's
// `apply` time, and the goal: the settle time plus at most 10 % over apply. Every run writes both
// sets: the profiles alternate.
//
// With --wine, the Windows quorvane-cli.exe under Wine (in WINEPREFIX) instead: a terminal appears
// as a serial driver makes it appear there, a link in the prefix's dosdevices folder and a value in
// SERIALCOMM, and its appearance is timed when `reg add` has returned; one `reg add` after another,
// so they come at most as often as Wine starts a program. Wine's own error output (the wineserver
// it starts lists its objects there) is left out.
//
// Usage: bench_station [--runs N] [--terminals N] [--wine QUORVANE_CLI_EXE]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sim_process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kEvery = std::chrono::milliseconds(100);
constexpr auto kLook = std::chrono::milliseconds(2);
constexpr unsigned kSettleMs = 500;
constexpr double kOverApplyGoal = 1.10;
// Under Wine, the terminals are COM ports from this number on.
constexpr int kFirstCom = 40;

// The program and its first arguments: the Linux tool, or Wine with the Windows one.
struct Tool {
    std::string wine;  // empty: the Linux tool
    std::string exe;

    std::vector<std::string> Command(std::vector<std::string> args) const {
        std::vector<std::string> command = wine.empty() ? std::vector<std::string>{QUORVANE_CLI_PROGRAM}
                                                        : std::vector<std::string>{wine, exe};
        command.insert(command.end(), args.begin(), args.end());
        return command;
    }
    // A Linux path as the tool takes it.
    std::string Path(const std::string& path) const {
        if (wine.empty()) {
            return path;
        }
        std::string windows = "Z:" + path;
        std::replace(windows.begin(), windows.end(), '/', '\\');
        return windows;
    }
};

// Started with its standard output (and with `quiet` its error output) to /dev/null; -1 when it
// could not start.
pid_t Spawn(std::vector<std::string> args, bool quiet = false) {
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

size_t LinesIn(const std::string& path) {
    std::ifstream in(path);
    return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    int terminals = 8;
    Tool tool;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) {
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--terminals") == 0) {
            terminals = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--wine") == 0) {
            tool.exe = argv[i + 1];
            tool.wine = std::getenv("QUORVANE_WINE") ? std::getenv("QUORVANE_WINE") : "/usr/lib/wine/wine64";
        }
    }
    const char* prefix = std::getenv("WINEPREFIX");
    if (!tool.wine.empty() && prefix == nullptr) {
        std::fprintf(stderr, "bench_station: --wine needs WINEPREFIX\n");
        return 2;
    }
    if (!tool.wine.empty()) {
        setenv("WINEDEBUG", "-all", 1);
    }
    // Under Wine: COM<kFirstCom + i> is simulator i's pty, announced in SERIALCOMM or taken away.
    const auto comName = [](size_t i) { return "COM" + std::to_string(kFirstCom + i); };
    const auto announce = [&](size_t i, bool present) {
        const std::string value = "\\Device\\QuorvaneBench" + std::to_string(i);
        Wait(Spawn(
            present
                ? std::vector<std::string>{tool.wine, "reg", "add", "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM",
                                           "/v", value, "/d", comName(i), "/f"}
                : std::vector<std::string>{tool.wine, "reg", "delete",
                                           "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM", "/v", value, "/f"},
            true));
    };
    char pattern[] = "/tmp/bench-station-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string profiles[] = {dir + "/a.toml", dir + "/b.toml"};
    std::ofstream(profiles[0])
        << "format = 1\n[running.temperature]\nupper = 25.5\n[network]\nssid = \"line-a\"\n";
    std::ofstream(profiles[1])
        << "format = 1\n[running.temperature]\nupper = 26.5\n[network]\nssid = \"line-b\"\n";

    std::vector<std::unique_ptr<testing_support::SimProcess>> sims;
    for (int i = 0; i < terminals; ++i) {
        sims.push_back(std::make_unique<testing_support::SimProcess>(std::vector<std::string>{}));
        if (!sims.back()->Started()) {
            std::fprintf(stderr, "bench_station: a simulator did not start: %s\n",
                         sims.back()->Error().c_str());
            return 1;
        }
    }

    if (!tool.wine.empty()) {
        for (size_t i = 0; i < sims.size(); ++i) {
            const fs::path link = fs::path(prefix) / "dosdevices" / ("com" + std::to_string(kFirstCom + i));
            fs::remove(link);
            fs::create_symlink(sims[i]->DevicePath(), link);
        }
    }
    const std::string applyPort = tool.wine.empty() ? sims[0]->DevicePath() : "\\\\.\\" + comName(0);
    std::vector<double> apply;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        const int code = Wait(Spawn(tool.Command({"apply", tool.Path(profiles[r % 2]), applyPort, "--quiet"}),
                                    !tool.wine.empty()));
        apply.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (code != 0) {
            std::fprintf(stderr, "bench_station: apply exited with %d\n", code);
        }
    }

    std::vector<double> toRow;
    std::vector<double> firstToRow;  // the first terminal of a run never waits for another
    for (int r = 0; r < runs; ++r) {
        const std::string run = dir + "/run" + std::to_string(r);
        const std::string byId = run + "/serial/by-id";
        fs::create_directories(run + "/serial");
        const std::string report = run + "/rows.jsonl";
        std::vector<std::string> args{"station",     tool.Path(profiles[(r + 1) % 2]),
                                      "--addresses", "00001000-00001fff",
                                      "--journal",   tool.Path(run + "/station.db"),
                                      "--once",      std::to_string(terminals),
                                      "--report",    tool.Path(report),
                                      "--quiet"};
        if (tool.wine.empty()) {
            args.insert(args.end(), {"--watch", byId});
        }
        const pid_t station = Spawn(tool.Command(args), !tool.wine.empty());
        // The station opens its report just before it starts watching.
        while (!fs::exists(report)) {
            std::this_thread::sleep_for(kLook);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::vector<Clock::time_point> appeared;
        std::vector<Clock::time_point> rows;
        fs::create_directories(byId);
        const Clock::time_point first = Clock::now();
        while (rows.size() < static_cast<size_t>(terminals)) {
            const Clock::time_point now = Clock::now();
            if (appeared.size() < static_cast<size_t>(terminals) && now >= first + kEvery * appeared.size()) {
                const size_t i = appeared.size();
                if (tool.wine.empty()) {
                    fs::create_symlink(sims[i]->DevicePath(), byId + "/usb-Quorvane_Bench_SN" +
                                                                  std::to_string(1000 + i) + "-if00-port0");
                } else {
                    announce(i, true);
                }
                appeared.push_back(Clock::now());
            }
            // Rows come in the order the terminals end, which is their order of appearance here.
            for (size_t n = LinesIn(report); rows.size() < n;) {
                rows.push_back(Clock::now());
            }
            std::this_thread::sleep_for(kLook);
        }
        const int code = Wait(station);
        if (code != 0) {
            std::fprintf(stderr, "bench_station: the station exited with %d\n", code);
        }
        if (!tool.wine.empty()) {
            for (size_t i = 0; i < appeared.size(); ++i) {
                announce(i, false);
            }
        }
        firstToRow.push_back(std::chrono::duration<double>(rows[0] - appeared[0]).count());
        for (size_t i = 0; i < rows.size(); ++i) {
            toRow.push_back(std::chrono::duration<double>(rows[i] - appeared[i]).count());
        }
    }

    const double applyMedian = Median(apply);
    const double goal = kSettleMs / 1000.0 + applyMedian * kOverApplyGoal;
    const double worst = *std::max_element(toRow.begin(), toRow.end());
    std::printf(
        "quorvane-cli station%s, %d simulators paced at 4800 baud appearing every %lld ms%s, settle %u ms,\n"
        "both sets written and verified; %d runs\n\n",
        tool.wine.empty() ? "" : " (Windows, under Wine)", terminals, static_cast<long long>(kEvery.count()),
        tool.wine.empty() ? "" : " at most", kSettleMs, runs);
    std::printf("| figure | seconds |\n|---|---:|\n");
    std::printf("| apply, one terminal (median) | %.2f |\n", applyMedian);
    std::printf("| station, first terminal of a run, appearance to row (median) | %.2f |\n",
                Median(firstToRow));
    std::printf("| station, appearance to row (median) | %.2f |\n", Median(toRow));
    std::printf("| station, appearance to row (worst) | %.2f |\n", worst);
    std::printf("\ngoal: every row within the settle time plus 1.1 x apply (%.2f s): %s\n", goal,
                worst <= goal ? "met" : "NOT met");
    if (!tool.wine.empty()) {
        for (size_t i = 0; i < sims.size(); ++i) {
            fs::remove(fs::path(prefix) / "dosdevices" / ("com" + std::to_string(kFirstCom + i)));
        }
    }
    fs::remove_all(dir);
    return 0;
}
