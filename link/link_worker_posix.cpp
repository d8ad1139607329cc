// The link worker on POSIX: it sleeps in poll until there is something to do, bytes on the line
// or a wake-up (a request bit, a cleared pending code, the port opened or closed, a stop), so a
// request goes out and a reply is handled at the speed of the wire, and an idle console does not
// wake at all.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "link/link_engine.h"
#include "serial/serial_port.h"

namespace {

// The wake-up pipe lives for the process, so waking is safe before a worker exists and after it
// has ended; a full pipe already holds a wake-up.
int g_wake[2] = {-1, -1};
std::once_flag g_wakeOnce;
std::atomic<uint64_t> g_waits{0};

int WakeReadEnd() {
    std::call_once(g_wakeOnce, [] {
        if (pipe(g_wake) != 0) {
            g_wake[0] = g_wake[1] = -1;
            return;
        }
        for (int fd : g_wake) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    });
    return g_wake[0];
}

void DrainWakeUps() {
    uint8_t bytes[64];
    while (read(g_wake[0], bytes, sizeof bytes) > 0) {
    }
}

// Milliseconds until the assembler's silence rule is due, or -1 (no deadline).
int TimeoutMs() {
    std::optional<LinkClock::time_point> deadline = AssemblerDeadline();
    if (!deadline) {
        return -1;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - LinkClock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

bool WorkIsReady(const CSerialPort& port) {
    return port.m_bOpen.load() != 0 && g_linkState.pendingCode.load() == PEND_NONE &&
           g_linkState.requestFlags.load() != 0;
}

class Waiter {
public:
    // Sleeps until the line has bytes or hung up, a wake-up comes, or the silence rule is due.
    void Wait(const CSerialPort& port) {
        // Taken afresh each time under the port's lock, which is not held while sleeping, so
        // closing the port never waits for a byte.
        CSerialPort::WaitTarget target = port.WaitTargetNow();
        if (target.opens != m_hungUpOpens) {
            m_hungUp = false;
        }
        pollfd fds[2] = {{WakeReadEnd(), POLLIN, 0}, {m_hungUp ? -1 : target.descriptor, POLLIN, 0}};
        if (poll(fds, 2, TimeoutMs()) < 0) {
            return;  // EINTR: the loop looks at everything again
        }
        g_waits.fetch_add(1);
        if (fds[0].revents != 0) {
            DrainWakeUps();
        }
        // A vanished line or an unplugged adapter reports this for ever: wait on the wake-ups
        // alone until the port is opened again.
        if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            m_hungUp = true;
            m_hungUpOpens = target.opens;
            if (g_linkPeers.onLineLost) {
                g_linkPeers.onLineLost();
            }
        }
    }

private:
    bool m_hungUp = false;
    uint64_t m_hungUpOpens = 0;
};

}  // namespace

void LinkWorker(CSerialPort* port) {
    pthread_setname_np(pthread_self(), "qv-link");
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
    WakeReadEnd();
    const uint8_t byte = 1;
    // EAGAIN: the pipe is full of wake-ups already.
    while (write(g_wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

uint64_t LinkWorkerWaits() {
    return g_waits.load();
}
