/*
 * Relays bytes between a pseudo-terminal the console opens and the simulator's device on one
 * thread, noting each chunk's direction, size and time in a list that Chunks and Clear read under
 * the same mutex. The constructor opens the device raw and non-blocking and starts the thread only
 * when it and a stop pipe have opened; the destructor writes into that pipe to wake the thread,
 * joins it, then closes the descriptors. After AnswerNextRequest, console bytes are gathered
 * instead of passed on until they make a whole request, and the scripted answer goes back to the
 * console in their place.
 */
#include "bench/e2e/wire_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include "link/frame.h"

namespace bench_e2e {

namespace {

void WriteAll(int fd, const uint8_t* bytes, size_t size) {
    // A full non-blocking descriptor makes write fail; the loop then waits up to 100 ms for room
    // and tries again, giving up only if poll itself fails.
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<size_t>(n);
        } else {
            pollfd room{fd, POLLOUT, 0};
            if (poll(&room, 1, 100) < 0) {
                return;
            }
        }
    }
}

}  // namespace

WireRelay::WireRelay(const std::string& simDevice) {
    m_sim = ::open(simDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // When either open fails no thread starts, so the destructor finds nothing to join.
    if (m_sim < 0 || pipe2(m_stop, O_CLOEXEC) != 0) {
        return;
    }
    termios tio{};
    tcgetattr(m_sim, &tio);
    // Raw mode passes bytes unchanged, with no echo or line handling.
    cfmakeraw(&tio);
    tcsetattr(m_sim, TCSANOW, &tio);
    m_thread = std::thread([this] { Run(); });
}

WireRelay::~WireRelay() {
    if (m_thread.joinable()) {
        const uint8_t stop = 1;
        // poll in Run waits with no timeout, so only this byte ends it.
        WriteAll(m_stop[1], &stop, 1);
        m_thread.join();
    }
    for (int fd : {m_sim, m_stop[0], m_stop[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

std::vector<WireRelay::Chunk> WireRelay::Chunks() const {
    std::lock_guard lock(m_mutex);
    return m_chunks;
}

void WireRelay::Clear() {
    std::lock_guard lock(m_mutex);
    m_chunks.clear();
}

void WireRelay::AnswerNextRequest(std::vector<uint8_t> answer) {
    std::lock_guard lock(m_mutex);
    m_answer = std::move(answer);
    // Drops the bytes of any earlier, unfinished request.
    m_request.clear();
}

void WireRelay::Note(bool fromConsole, size_t size, Clock::time_point at) {
    std::lock_guard lock(m_mutex);
    m_chunks.push_back({at, fromConsole, size});
}

void WireRelay::FromConsole(const uint8_t* bytes, size_t size, Clock::time_point at) {
    // Noted before the lock is taken, since Note takes it itself.
    Note(true, size, at);
    std::unique_lock lock(m_mutex);
    if (!m_answer) {
        // The lock is let go before the write, so a slow write does not hold up Chunks or Clear.
        lock.unlock();
        WriteAll(m_sim, bytes, size);
        return;
    }
    m_request.insert(m_request.end(), bytes, bytes + size);
    // The request is whole once it holds the length byte at FRAME_LENGTH_OFFSET and that many
    // bytes plus FRAME_OVERHEAD: with a length byte of 10, 10 + FRAME_OVERHEAD bytes.
    if (m_request.size() <= FRAME_LENGTH_OFFSET ||
        m_request.size() < m_request[FRAME_LENGTH_OFFSET] + FRAME_OVERHEAD) {
        return;
    }
    // Taken and reset under the lock, so only one request is answered and later ones pass on.
    std::vector<uint8_t> answer = std::move(*m_answer);
    m_answer.reset();
    lock.unlock();
    WriteAll(m_console.MasterFd(), answer.data(), answer.size());
    Note(false, answer.size(), Clock::now());
}

void WireRelay::Run() {
    // Named, so the worker's figures can tell it from the console's threads.
    pthread_setname_np(pthread_self(), "wire-relay");
    pollfd fds[3] = {{m_console.MasterFd(), POLLIN, 0}, {m_sim, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
    uint8_t buffer[512];
    for (;;) {
        if (poll(fds, 3, -1) < 0) {
            continue;
        }
        // The stop pipe is checked first, so the thread ends without reading what else is waiting.
        if (fds[2].revents != 0) {
            return;
        }
        // A side that hung up is not waited on again, or poll would report it for ever.
        for (pollfd& side : fds) {
            if ((side.revents & POLLIN) == 0 && (side.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                side.fd = -1;
            }
        }
        if (fds[0].revents & POLLIN) {
            ssize_t n = ::read(fds[0].fd, buffer, sizeof buffer);
            if (n > 0) {
                // The chunk is timed as soon as it is read, before it is passed on.
                FromConsole(buffer, static_cast<size_t>(n), Clock::now());
            }
        }
        if (fds[1].revents & POLLIN) {
            ssize_t n = ::read(fds[1].fd, buffer, sizeof buffer);
            if (n > 0) {
                WriteAll(m_console.MasterFd(), buffer, static_cast<size_t>(n));
                Note(false, static_cast<size_t>(n), Clock::now());
            }
        }
    }
}

}  // namespace bench_e2e
