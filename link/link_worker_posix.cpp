// A Link's worker on POSIX: it sleeps in poll until there is something to do, bytes on the line
// or a wake-up (a request bit, a cleared pending code, the port opened or closed, a stop), so a
// request goes out and a reply is handled at the speed of the wire, and an idle console does not
// wake at all.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "link/link_engine.h"
#include "serial/serial_port.h"

// The link's own wake-up pipe: it lives as long as the Link, so waking is safe before its worker
// exists and after it has ended; a full pipe already holds a wake-up.
class Link::Waker {
public:
    Waker() {
        if (pipe(m_fds) != 0) {
            m_fds[0] = m_fds[1] = -1;
            return;
        }
        for (int fd : m_fds) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    ~Waker() {
        for (int fd : m_fds) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    void Wake() const {
        const uint8_t byte = 1;
        // EAGAIN: the pipe is full of wake-ups already.
        while (write(m_fds[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }

    // Sleeps until the line has bytes or hung up, a wake-up comes, or the deadline is due; until
    // quietUntil the line itself is not waited on. True when the line hung up this time.
    bool Wait(CSerialPort& port, std::optional<LinkClock::time_point> deadline,
              std::optional<LinkClock::time_point> quietUntil) {
        // Taken afresh each time under the port's lock, which is not held while sleeping, so
        // closing the port never waits for a byte.
        CSerialPort::WaitTarget target = port.WaitTargetNow();
        if (target.opens != m_hungUpOpens) {
            m_hungUp = false;
        }
        const bool quiet = quietUntil && *quietUntil > LinkClock::now();
        if (quiet) {
            deadline = deadline ? std::min(*deadline, *quietUntil) : *quietUntil;
        }
        pollfd fds[2] = {{m_fds[0], POLLIN, 0}, {m_hungUp || quiet ? -1 : target.descriptor, POLLIN, 0}};
        if (poll(fds, 2, TimeoutMs(deadline)) < 0) {
            return false;  // EINTR: the loop looks at everything again
        }
        if (fds[0].revents != 0) {
            uint8_t bytes[64];
            while (read(m_fds[0], bytes, sizeof bytes) > 0) {
            }
        }
        // A vanished line or an unplugged adapter reports this for ever: wait on the wake-ups
        // alone until the port is opened again.
        if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            m_hungUp = true;
            m_hungUpOpens = target.opens;
            return true;
        }
        return false;
    }

private:
    // Milliseconds until the deadline, or -1 (none).
    static int TimeoutMs(std::optional<LinkClock::time_point> deadline) {
        if (!deadline) {
            return -1;
        }
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - LinkClock::now()).count();
        return static_cast<int>(std::max<decltype(left)>(left, 0));
    }

    int m_fds[2] = {-1, -1};
    bool m_hungUp = false;
    uint64_t m_hungUpOpens = 0;
};

Link::Link() : m_waker(std::make_unique<Waker>()) {
    LinkReset();
}

Link::~Link() {
    Stop();
}

void Link::NameWorkerThread() {
    pthread_setname_np(pthread_self(), "qv-link");
}

bool Link::WaitForWork(CSerialPort& port) {
    return m_waker->Wait(port, NextDeadline(), LineQuietUntil());
}

void Link::Wake() {
    m_waker->Wake();
}
