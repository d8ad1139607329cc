#pragma once
// Ctrl+C: the first asks for a clean stop (no new terminal starts, the exchange in flight
// finishes), the second for an immediate one.

#include <atomic>

namespace cli {

enum class SecondInterrupt {
    ExitAtOnce,  // the process ends with 130 from the signal itself
    Report,      // AbandonRequested() is set; the waiting threads end their waits
};

// Windows: Ctrl+Break and closing the console window. The batch tool takes Ctrl+Break as a clean
// stop however often it comes, and a closed window simply ends it; the station takes Ctrl+Break as
// Ctrl+C, and a closed window as the second Ctrl+C, so the terminals in flight still get their rows.
enum class BreakAndClose { StopGently, AsCtrlC };

void InstallInterruptHandler(SecondInterrupt second, BreakAndClose breakAndClose);
// Set by the first Ctrl+C.
const std::atomic<bool>& InterruptRequested();
int Interrupts();
// Set by the second Ctrl+C when it is reported.
const std::atomic<bool>& AbandonRequested();

}  // namespace cli
