#pragma once
// Ctrl+C: the first asks for a clean stop (no new terminal starts, the exchange in flight
// finishes), the second for an immediate one.

#include <atomic>

namespace cli {

enum class SecondInterrupt {
    ExitAtOnce,  // the process ends with 130 from the signal itself
    Report,      // AbandonRequested() is set; the waiting threads end their waits
};

void InstallInterruptHandler(SecondInterrupt second);
// Set by the first Ctrl+C.
const std::atomic<bool>& InterruptRequested();
int Interrupts();
// Set by the second Ctrl+C when it is reported.
const std::atomic<bool>& AbandonRequested();

}  // namespace cli
