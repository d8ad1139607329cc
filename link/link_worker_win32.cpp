// A Link's worker on Windows: it sleeps in the port's WaitReadable until a byte arrives, a wake-up
// comes (a request bit, a cleared pending code, the port opened or closed, a stop) or a deadline
// is due, so a request goes out and a reply is handled at the speed of the wire, and an idle
// console does not wake at all.

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "link/link_engine.h"
#include "link/link_waker.h"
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

// The link's own wake-up event. It resets itself when a wait takes it; one set while the worker
// runs its steps is kept for the next wait.
class EventWaker final : public LinkWaker {
public:
    EventWaker() : m_event(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
    ~EventWaker() override {
        if (m_event != nullptr) {
            CloseHandle(m_event);
        }
    }
    EventWaker(const EventWaker&) = delete;
    EventWaker& operator=(const EventWaker&) = delete;

    void Wake() override { SetEvent(m_event); }

    // The line is lost when a wait on it fails. It is waited on in the middle of a frame stage too,
    // quiet time or not: an adapter may hand the stage's last bytes over in one burst, well before
    // the wire would have brought them one by one, and the quiet time counts from when a read
    // finished, which under Wine is up to several milliseconds after the bytes came. Sleeping it
    // out held a reply, and the request after it, by as much.
    bool Wait(CSerialPort& port, std::optional<LinkClock::time_point> deadline,
              std::optional<LinkClock::time_point> /*quietUntil*/) override {
        const uint64_t opens = port.WaitTargetNow().opens;
        if (opens != m_goneOpens) {
            m_gone = false;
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

}  // namespace

std::unique_ptr<LinkWaker> MakeLinkWaker() {
    return std::make_unique<EventWaker>();
}

void NameLinkWorkerThread() {}
