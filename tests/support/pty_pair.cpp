/*
 * Opens a pseudo-terminal and keeps both ends. The master, made non-blocking, is the test's side.
 * A slave descriptor is held open so the line stays up while the code under test opens and closes
 * the slave path. Write retries until the master has taken every byte, ReadAvailable drains what
 * is there, and ReadExactly waits until a deadline. Both close calls set their descriptor to -1,
 * so the destructor may follow either.
 */
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace testing_support {

PtyPair::PtyPair() {
    char name[256] = {};
    if (openpty(&m_master, &m_keeper, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    m_slavePath = name;
    // Raw at once, so nothing the test sends is echoed or translated before the port is opened.
    termios tio{};
    tcgetattr(m_keeper, &tio);
    cfmakeraw(&tio);
    tcsetattr(m_keeper, TCSANOW, &tio);
    // A non-blocking master lets ReadAvailable stop at EAGAIN instead of waiting.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Close-on-exec keeps spawned children from inheriting either end, which would otherwise keep
    // the line open after the fixture closes it.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_keeper, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
    CloseKeeper();
    CloseMaster();
}

void PtyPair::Write(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{m_master, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            throw std::runtime_error("pty write failed");
        }
    }
}

std::vector<uint8_t> PtyPair::ReadAvailable() {
    std::vector<uint8_t> out;
    uint8_t buf[512];
    for (;;) {
        ssize_t n = ::read(m_master, buf, sizeof buf);
        // Zero or an error, including EAGAIN once nothing is left, ends the drain.
        if (n <= 0) {
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

std::vector<uint8_t> PtyPair::ReadExactly(size_t count, std::chrono::milliseconds timeout) {
    std::vector<uint8_t> out;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{m_master, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            // A poll timeout or interruption loops back to recheck the deadline, which is what
            // ends the wait.
            continue;
        }
        uint8_t buf[512];
        // Reading no more than is still missing leaves bytes beyond count on the master for a
        // later read.
        ssize_t n = ::read(m_master, buf, std::min(sizeof buf, count - out.size()));
        if (n > 0) {
            out.insert(out.end(), buf, buf + n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // Any other error ends early and returns the bytes read so far, which may be fewer
            // than count.
            break;
        }
    }
    return out;
}

void PtyPair::CloseMaster() {
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

void PtyPair::CloseKeeper() {
    if (m_keeper >= 0) {
        ::close(m_keeper);
        m_keeper = -1;
    }
}

}  // namespace testing_support
