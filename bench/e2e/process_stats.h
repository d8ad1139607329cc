#pragma once
// Figures of a process from the kernel: CPU time, peak memory, start time. Linux only.

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace bench_e2e {

// User plus system time of this process, all threads.
std::chrono::microseconds OwnCpuTime();
// Of another process, from /proc (clock-tick resolution); nullopt when it cannot be read.
std::optional<std::chrono::microseconds> ProcessCpuTime(pid_t pid);
// Context switches of this process, all threads, voluntary or not.
long ContextSwitches();
// What a thread has cost: context switches (each a wake-up after a wait, or a preemption) and
// time on a CPU (from schedstat, in nanoseconds).
struct ThreadFigures {
    long contextSwitches = 0;
    std::chrono::nanoseconds cpu{0};
};
// Of the link worker: the thread named "qv-link", or else the one thread besides the main one that
// has the program's own name. nullopt when no such thread is found.
std::optional<ThreadFigures> WorkerFigures();
// Of the main (window) thread.
std::optional<ThreadFigures> MainThreadFigures();
// The peak resident set of this process, in MiB.
double PeakMemoryMiB();
// Time since this process started, from its start time in /proc/self/stat (clock-tick
// resolution, 10 ms on most systems); nullopt when it cannot be read.
std::optional<std::chrono::milliseconds> SinceProcessStart();

}  // namespace bench_e2e
