/*
 * Reads figures about this process, its threads and other processes, from getrusage and from files
 * under /proc. Stat lines are split after the command name and their clock-tick fields turned into
 * microseconds through sysconf(_SC_CLK_TCK). A thread's figures join the run time from its
 * schedstat file with the two context-switch counts in its status file. The functions share no
 * state and can be called in any order; a file that cannot be read or has too few fields gives
 * nullopt.
 */
#include "bench/e2e/process_stats.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench_e2e {

namespace {

// The fields of /proc/PID/stat from the third on (state, ppid, ...). The second, the command
// name, is in parentheses and may hold blanks, so the split starts after its closing one.
std::optional<std::vector<std::string>> StatFields(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    // The last ')' is taken because the command name may itself hold one: for "7 (a) b) S 1", the
    // split starts after "b)", so "S" is index 0.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream rest(line.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) {
        fields.push_back(field);
    }
    return fields;
}

// Field numbers as proc(5) counts them (1 is the pid), mapped onto StatFields.
constexpr size_t kUtime = 14 - 3;
// Each index is its proc(5) number less 3, since fields 1 and 2 are dropped and index 0 holds
// field 3: stime, field 15, is index 12.
constexpr size_t kStime = 15 - 3;
constexpr size_t kStartTime = 22 - 3;

std::chrono::microseconds Ticks(const std::string& field) {
    const long perSecond = sysconf(_SC_CLK_TCK);
    // Multiplying before dividing keeps part ticks: at 100 ticks a second, 250 ticks give
    // 250'000'000 / 100 = 2'500'000 µs.
    return std::chrono::microseconds(std::stoll(field) * 1'000'000 / perSecond);
}

std::chrono::microseconds FromTimeval(const timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
}

std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::optional<ThreadFigures> TaskFigures(const std::string& task) {
    std::ifstream schedstat(task + "/schedstat");
    long long runNs = 0;
    // The first number in schedstat is the nanoseconds the task has run on a CPU.
    if (!(schedstat >> runNs)) {
        return std::nullopt;
    }
    std::ifstream in(task + "/status");
    long total = 0;
    int found = 0;
    for (std::string line; std::getline(in, line);) {
        for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
            // rfind at position 0 matches only a line that starts with the key; stol then skips
            // the blanks after the colon.
            if (line.rfind(key, 0) == 0) {
                total += std::stol(line.substr(std::string(key).size()));
                ++found;
            }
        }
    }
    // Both counts must be seen, so a status file lacking one gives nullopt instead of half a sum.
    if (found != 2) {
        return std::nullopt;
    }
    return ThreadFigures{total, std::chrono::nanoseconds(runNs)};
}

}  // namespace

long ContextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

std::optional<ThreadFigures> MainThreadFigures() {
    // The main thread's task id is the process id.
    return TaskFigures("/proc/self/task/" + std::to_string(getpid()));
}

std::optional<ThreadFigures> WorkerFigures() {
    const std::string self = std::to_string(getpid());
    const std::string program = FirstLine("/proc/self/comm");
    std::vector<std::string> unnamed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string task = entry.path().string();
        const std::string name = FirstLine(task + "/comm");
        if (name == "qv-link") {
            return TaskFigures(task);
        }
        // Threads that kept the program's comm name, with the main thread (whose directory is the
        // pid) left out; a thread that renames itself, as the relay's "wire-relay" does, is not
        // counted.
        if (name == program && entry.path().filename() != self) {
            unnamed.push_back(task);
        }
    }
    // With no such thread, or several, no single worker can be chosen.
    if (unnamed.size() != 1) {
        return std::nullopt;
    }
    return TaskFigures(unnamed.front());
}

std::chrono::microseconds OwnCpuTime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return FromTimeval(usage.ru_utime) + FromTimeval(usage.ru_stime);
}

std::optional<std::chrono::microseconds> ProcessCpuTime(pid_t pid) {
    auto fields = StatFields("/proc/" + std::to_string(pid) + "/stat");
    // kUtime is below kStime, so this one check covers both indices.
    if (!fields || fields->size() <= kStime) {
        return std::nullopt;
    }
    return Ticks((*fields)[kUtime]) + Ticks((*fields)[kStime]);
}

double PeakMemoryMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

std::optional<std::chrono::milliseconds> SinceProcessStart() {
    auto fields = StatFields("/proc/self/stat");
    if (!fields || fields->size() <= kStartTime) {
        return std::nullopt;
    }
    // The start time counts from boot, suspended time included.
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const auto sinceBoot = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    // For example, 1000.5 s since boot and a start at 99000 ticks of 100 a second (990 s) give
    // 10500 ms.
    return std::chrono::duration_cast<std::chrono::milliseconds>(sinceBoot - Ticks((*fields)[kStartTime]));
}

}  // namespace bench_e2e
