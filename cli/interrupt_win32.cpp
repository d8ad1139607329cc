#include <windows.h>

#include "cli/interrupt.h"
#include "runner/result.h"

namespace cli {

namespace {

std::atomic<bool> g_requested{false};
std::atomic<int> g_count{0};
std::atomic<bool> g_exitOnSecond{false};
std::atomic<bool> g_abandon{false};

// Runs on a thread the system starts for each event. Ctrl+Break asks for the clean stop only, however
// often it comes: it is what a script or a service manager sends to stop a batch gently. A second
// Ctrl+C abandons the waits, or ends at once.
BOOL WINAPI OnControl(DWORD event) {
    if (event == CTRL_BREAK_EVENT) {
        int none = 0;
        g_count.compare_exchange_strong(none, 1);
        g_requested.store(true);
        return TRUE;
    }
    if (event != CTRL_C_EVENT) {
        return FALSE;  // closing the console, logoff, shutdown: the default ending
    }
    if (g_count.fetch_add(1) >= 1) {
        if (g_exitOnSecond.load()) {
            // At once, as _exit would: no atexit handlers, no waiting for locks the main thread holds.
            TerminateProcess(GetCurrentProcess(), kExitInterrupted);
        }
        g_abandon.store(true);
    }
    g_requested.store(true);
    return TRUE;
}

}  // namespace

void InstallInterruptHandler(SecondInterrupt second) {
    g_exitOnSecond.store(second == SecondInterrupt::ExitAtOnce);
    SetConsoleCtrlHandler(OnControl, TRUE);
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
