/*
 * Counts SIGINT deliveries in lock-free atomics the handler may touch: the first sets the request
 * flag; any later one ends the process with kExitInterrupted via _exit, or sets the abandon flag,
 * as chosen at install.
 */
#include <signal.h>
#include <unistd.h>

#include "cli/interrupt.h"
#include "runner/result.h"

namespace cli {

namespace {

std::atomic<bool> g_requested{false};
std::atomic<int> g_count{0};
std::atomic<bool> g_exitOnSecond{false};
std::atomic<bool> g_abandon{false};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

extern "C" void OnInterrupt(int) {
    // fetch_add returns the prior count, so one or more means a repeat.
    if (g_count.fetch_add(1) >= 1) {
        if (g_exitOnSecond.load()) {
            _exit(kExitInterrupted);
        }
        g_abandon.store(true);
    }
    g_requested.store(true);
}

}  // namespace

void InstallInterruptHandler(SecondInterrupt second, BreakAndClose) {
    g_exitOnSecond.store(second == SecondInterrupt::ExitAtOnce);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

const std::atomic<bool>& InterruptRequested() {
    return g_requested;
}

int Interrupts() {
    return g_count.load();
}

const std::atomic<bool>& AbandonRequested() {
    return g_abandon;
}

}  // namespace cli
