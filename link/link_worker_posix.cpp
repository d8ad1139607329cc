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
#include "link/link_waker.h"
#include "serial/serial_port.h"

namespace {

// The link's own wake-up pipe; a full pipe already holds a wake-up.
class PipeWaker final : public LinkWaker {
public:
    PipeWaker() {
        if (pipe(m_fds) != 0) {
            m_fds[0] = m_fds[1] = -1;
            return;
        }
        for (int fd : m_fds) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    ~PipeWaker() override {
        for (int fd : m_fds) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    PipeWaker(const PipeWaker&) = delete;
    PipeWaker& operator=(const PipeWaker&) = delete;

    void Wake() override {
        const uint8_t byte = 1;
        // EAGAIN: the pipe is full of wake-ups already.
        while (write(m_fds[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }

    // The line is lost when it hangs up.
    bool Wait(CSerialPort& port, std::optional<LinkClock::time_point> deadline,
              std::optional<LinkClock::time_point> quietUntil) override {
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

}  // namespace

std::unique_ptr<LinkWaker> MakeLinkWaker() {
    return std::make_unique<PipeWaker>();
}

void NameLinkWorkerThread() {
    pthread_setname_np(pthread_self(), "qv-link");
}
