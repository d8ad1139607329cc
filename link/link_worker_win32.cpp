// The link worker on Windows: it sleeps in the port's WaitReadable until a byte arrives, a wake-up
// comes (a request bit, a cleared pending code, the port opened or closed, a stop) or the
// assembler's silence rule is due, so a request goes out and a reply is handled at the speed of the
// wire, and an idle console does not wake at all.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

#include "link/link_engine.h"
#include "serial/serial_port.h"

namespace {

// After a wait that the line cut short for no reason it could name, the next one waits on the
// wake-ups alone for this long, so a line that keeps failing its reads is not read in a spin.
constexpr unsigned LINK_RETRY_MS = 10;

// The wake-up event lives for the process, so waking is safe before a worker exists and after it
// has ended. It resets itself when a wait takes it; one set while the worker runs its steps is
// kept for the next wait.
HANDLE g_wakeEvent = nullptr;
std::once_flag g_wakeOnce;
std::atomic<uint64_t> g_waits{0};

HANDLE WakeEvent() {
    std::call_once(g_wakeOnce, [] { g_wakeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr); });
    return g_wakeEvent;
}

DWORD MillisecondsUntil(std::optional<LinkClock::time_point> deadline) {
    if (!deadline) {
        return INFINITE;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - LinkClock::now()).count();
    return static_cast<DWORD>(std::clamp<decltype(left)>(left, 0, INFINITE - 1));
}

bool WorkIsReady(const CSerialPort& port) {
    return port.m_bOpen.load() != 0 && g_linkState.pendingCode.load() == PEND_NONE &&
           g_linkState.requestFlags.load() != 0;
}

class Waiter {
public:
    // Sleeps until the line has a byte, a wake-up comes, or the silence rule is due.
    void Wait(CSerialPort& port) {
        const std::optional<LinkClock::time_point> deadline = AssemblerDeadline();
        const uint64_t opens = port.WaitTargetNow().opens;
        if (opens != m_goneOpens) {
            m_gone = false;
        }
        if (m_gone || port.m_bOpen.load() == 0) {
            WaitForSingleObject(WakeEvent(), MillisecondsUntil(deadline));
        } else {
            switch (port.WaitReadable(deadline, WakeEvent())) {
                case CSerialPort::WaitOutcome::Failed:
                    // A pulled adapter fails every read: wait on the wake-ups alone until the port
                    // is opened again.
                    m_gone = true;
                    m_goneOpens = opens;
                    break;
                case CSerialPort::WaitOutcome::Interrupted: {
                    auto retry = LinkClock::now() + std::chrono::milliseconds(LINK_RETRY_MS);
                    WaitForSingleObject(WakeEvent(),
                                        MillisecondsUntil(deadline ? std::min(*deadline, retry) : retry));
                    break;
                }
                default:
                    break;
            }
        }
        g_waits.fetch_add(1);
    }

private:
    bool m_gone = false;
    uint64_t m_goneOpens = 0;
};

}  // namespace

void LinkWorker(CSerialPort* port) {
    Waiter waiter;
    while (!LinkWorkerStopRequested()) {
        // The steps call into the window; no lock of this file is held meanwhile.
        uint32_t received = ReceiveStep(port);
        TransmitStep(port);
        // Bytes may still be waiting, or another bit may go out (after CMD_WORK_MODE): no wait.
        if (received == 0 && !WorkIsReady(*port) && !LinkWorkerStopRequested()) {
            waiter.Wait(*port);
        }
    }
}

void LinkWorkerWake() {
    SetEvent(WakeEvent());
}

uint64_t LinkWorkerWaits() {
    return g_waits.load();
}
