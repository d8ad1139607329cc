// A Link's worker on Windows: it sleeps in the port's WaitReadable until a byte arrives, a wake-up
// comes (a request bit, a cleared pending code, the port opened or closed, a stop) or a deadline
// is due, so a request goes out and a reply is handled at the speed of the wire, and an idle
// console does not wake at all.

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "link/link_engine.h"
#include "serial/serial_port.h"

namespace {

// After a wait that the line cut short for no reason it could name, the next one waits on the
// wake-ups alone for this long, so a line that keeps failing its reads is not read in a spin.
constexpr unsigned LINK_RETRY_MS = 10;

DWORD MillisecondsUntil(std::optional<LinkClock::time_point> deadline) {
    if (!deadline) {
        return INFINITE;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - LinkClock::now()).count();
    return static_cast<DWORD>(std::clamp<decltype(left)>(left, 0, INFINITE - 1));
}

}  // namespace

// The link's own wake-up event: it lives as long as the Link, so waking is safe before its worker
// exists and after it has ended. It resets itself when a wait takes it; one set while the worker
// runs its steps is kept for the next wait.
class Link::Waker {
public:
    Waker() : m_event(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
    ~Waker() {
        if (m_event != nullptr) {
            CloseHandle(m_event);
        }
    }
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    void Wake() const { SetEvent(m_event); }

    // Sleeps until the line has a byte, a wake-up comes, or the deadline is due; until quietUntil
    // the line itself is not waited on. True when the line failed this time.
    bool Wait(CSerialPort& port, std::optional<LinkClock::time_point> deadline,
              std::optional<LinkClock::time_point> quietUntil) {
        const uint64_t opens = port.WaitTargetNow().opens;
        if (opens != m_goneOpens) {
            m_gone = false;
        }
        if (quietUntil && *quietUntil > LinkClock::now()) {
            WaitForSingleObject(m_event,
                                MillisecondsUntil(deadline ? std::min(*deadline, *quietUntil) : *quietUntil));
            return false;
        }
        if (m_gone || port.m_bOpen.load() == 0) {
            WaitForSingleObject(m_event, MillisecondsUntil(deadline));
            return false;
        }
        switch (port.WaitReadable(deadline, m_event)) {
            case CSerialPort::WaitOutcome::Failed:
                // A pulled adapter fails every read: wait on the wake-ups alone until the port is
                // opened again.
                m_gone = true;
                m_goneOpens = opens;
                return true;
            case CSerialPort::WaitOutcome::Interrupted: {
                auto retry = LinkClock::now() + std::chrono::milliseconds(LINK_RETRY_MS);
                WaitForSingleObject(m_event,
                                    MillisecondsUntil(deadline ? std::min(*deadline, retry) : retry));
                return false;
            }
            default:
                return false;
        }
    }

private:
    HANDLE m_event;
    bool m_gone = false;
    uint64_t m_goneOpens = 0;
};

Link::Link() : m_waker(std::make_unique<Waker>()) {
    LinkReset();
}

Link::~Link() {
    Stop();
}

void Link::NameWorkerThread() {}

bool Link::WaitForWork(CSerialPort& port) {
    return m_waker->Wait(port, NextDeadline(), LineQuietUntil());
}

void Link::Wake() {
    m_waker->Wake();
}
