// bench_cli: `quorvane-cli apply` to 1, 4, 8, 16, 32 and 64 simulated terminals paced like 4800-baud
// lines. Prints the batch's wall time (median of several runs), its ratio to one terminal, and the
// tool's own CPU time per terminal (user plus system of the quorvane-cli process as wait4 reports
// it, children included; the simulators are not its children). Every run writes and verifies both
// sets: the profiles alternate, so each run changes a value.
//
// Usage: bench_cli [--runs N]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/sim_process.h"

extern char** environ;

namespace {

constexpr int kSizes[] = {1, 4, 8, 16, 32, 64};
struct Goal {
    int size;
    double ratio;
};
constexpr Goal kRatioGoals[] = {{16, 1.1}, {64, 1.5}};
// The tool's CPU time per terminal in the largest batch, where its start-up is spread thin.
constexpr double kCpuGoalMs = 5.0;

struct Outcome {
    int code = -1;     // exit code, -1 when it could not run
    double cpuMs = 0;  // user plus system time of the tool
};

double Milliseconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
}

Outcome Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // The per-terminal summary stays out of the table; failures still show on stderr.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return {};
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime)};
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) {
            runs = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    const std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    const std::string profiles[] = {dir + "/bench-cli-a.toml", dir + "/bench-cli-b.toml"};
    std::ofstream(profiles[0])
        << "format = 1\n[running.temperature]\nupper = 25.5\n[network]\nssid = \"line-a\"\n";
    std::ofstream(profiles[1])
        << "format = 1\n[running.temperature]\nupper = 26.5\n[network]\nssid = \"line-b\"\n";

    std::printf("quorvane-cli apply, simulators paced at 4800 baud, both sets written and verified\n");
    std::printf("median of %d runs\n\n", runs);
    std::printf(
        "| terminals | wall time (s) | ratio to one | tool CPU per terminal (ms) |\n|---:|---:|---:|---:|\n");
    double one = 0;
    std::vector<std::pair<int, double>> ratios;
    double largestCpuMs = 0;
    for (int size : kSizes) {
        std::vector<std::unique_ptr<testing_support::SimProcess>> sims;
        std::vector<std::string> args{QUORVANE_CLI_PROGRAM, "apply", "", "--quiet"};
        for (int i = 0; i < size; ++i) {
            sims.push_back(std::make_unique<testing_support::SimProcess>(std::vector<std::string>{}));
            if (!sims.back()->Started()) {
                std::fprintf(stderr, "bench_cli: a simulator did not start: %s\n",
                             sims.back()->Error().c_str());
                return 1;
            }
            args.push_back(sims.back()->DevicePath());
        }
        std::vector<double> times;
        std::vector<double> cpu;
        int failed = 0;
        for (int r = 0; r < runs; ++r) {
            args[2] = profiles[r % 2];
            const auto start = std::chrono::steady_clock::now();
            const Outcome outcome = Run(args);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            cpu.push_back(outcome.cpuMs / size);
            // A terminal that failed (a reply lost on a starved machine) still counts in the time.
            if (outcome.code != 0) {
                std::fprintf(stderr, "bench_cli: apply to %d terminals exited with %d\n", size, outcome.code);
                ++failed;
            }
        }
        std::sort(times.begin(), times.end());
        std::sort(cpu.begin(), cpu.end());
        const double median = times[times.size() / 2];
        const double cpuMs = cpu[cpu.size() / 2];
        one = size == 1 ? median : one;
        ratios.emplace_back(size, median / one);
        largestCpuMs = cpuMs;
        std::printf(
            "| %d | %.2f | %.2f | %.1f |%s\n", size, median, median / one, cpuMs,
            failed == 0 ? "" : (" " + std::to_string(failed) + " run(s) with a failed terminal").c_str());
    }
    std::printf("\n");
    for (const Goal& goal : kRatioGoals) {
        for (const auto& [size, ratio] : ratios) {
            if (size == goal.size) {
                std::printf("goal: %d terminals within %.1f x one: %s\n", size, goal.ratio,
                            ratio <= goal.ratio ? "met" : "NOT met");
            }
        }
    }
    std::printf("goal: at most %.0f ms of the tool's CPU per terminal, %d terminals: %s\n", kCpuGoalMs,
                std::end(kSizes)[-1], largestCpuMs <= kCpuGoalMs ? "met" : "NOT met");
    std::remove(profiles[0].c_str());
    std::remove(profiles[1].c_str());
    return 0;
}
