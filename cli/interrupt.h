#pragma once
// Ctrl+C: the first asks for a clean stop (no new terminal starts, the exchange in flight
// finishes), the second for an immediate one.

#include <atomic>

namespace cli {

enum class SecondInterrupt {
    ExitAtOnce,  // the process ends with 130 from the signal itself
    Report,      // Interrupts() counts it; the caller ends its children
};

void InstallInterruptHandler(SecondInterrupt second);
// Set by the first Ctrl+C.
const std::atomic<bool>& InterruptRequested();
int Interrupts();

}  // namespace cli
