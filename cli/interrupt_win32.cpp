#include <windows.h>

#include "cli/interrupt.h"
#include "runner/result.h"

namespace cli {

namespace {

std::atomic<bool> g_requested{false};
std::atomic<int> g_count{0};
std::atomic<bool> g_exitOnSecond{false};
std::atomic<bool> g_abandon{false};
std::atomic<bool> g_breakIsCtrlC{false};

// The system ends the program a few seconds after a closed window's event is handled, or when
// the handler returns: it waits here, while the program writes its rows and ends on its own.
constexpr DWORD kCloseGrace = 4500;

// Runs on a thread the system starts for each event. For the batch tool Ctrl+Break asks for the
// clean stop only, however often it comes: it is what a script or a service manager sends to stop a
// batch gently. A second Ctrl+C abandons the waits, or ends at once.
BOOL WINAPI OnControl(DWORD event) {
    if (event == CTRL_CLOSE_EVENT && g_breakIsCtrlC.load()) {
        g_count.fetch_add(1);
        g_requested.store(true);
        g_abandon.store(true);
        Sleep(kCloseGrace);
        return TRUE;
    }
    if (event == CTRL_BREAK_EVENT && g_breakIsCtrlC.load()) {
        event = CTRL_C_EVENT;
    }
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

void InstallInterruptHandler(SecondInterrupt second, BreakAndClose breakAndClose) {
    g_exitOnSecond.store(second == SecondInterrupt::ExitAtOnce);
    g_breakIsCtrlC.store(breakAndClose == BreakAndClose::AsCtrlC);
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
