#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string_view>
#include <thread>
#include <utility>

#include "serial/serial_port.h"

struct CSerialPort::Handle {
    int fd = -1;
};

namespace {

using Clock = std::chrono::steady_clock;

// A write ends when its bytes are out or after this long, whatever its length.
constexpr std::chrono::milliseconds kWriteTimeout{1000};
// How often the output queue is looked at while a write waits for its bytes to leave.
constexpr std::chrono::milliseconds kDrainPoll{2};

// The line discipline's processing, all of which mangles binary frames (a Windows port is always
// binary). Software flow control is part of it here: it would swallow 0x11 and 0x13, and 0x11 is a
// command code.
constexpr tcflag_t kInputProcessing =
    IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK;
constexpr tcflag_t kLocalProcessing = ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN;
#ifdef CMSPAR
constexpr tcflag_t kParityBits = PARENB | PARODD | CMSPAR;
#else
constexpr tcflag_t kParityBits = PARENB | PARODD;
#endif
constexpr tcflag_t kFraming = CSIZE | kParityBits | CSTOPB;

template <typename Call>
auto RetryOnEintr(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

OpenFailure FailureOfOpen(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return OpenFailure::NoDevice;
        case EACCES:
        case EPERM:
        case EROFS:
            return OpenFailure::PermissionDenied;
        case EBUSY:
            return OpenFailure::Busy;
        default:
            return OpenFailure::Other;
    }
}

bool SpeedOf(uint32_t baudRate, speed_t& speed) {
    static constexpr struct {
        uint32_t baudRate;
        speed_t speed;
    } kSpeeds[] = {{110, B110},     {300, B300},     {600, B600},       {1200, B1200},
                   {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},
                   {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};
    for (const auto& entry : kSpeeds) {
        if (entry.baudRate == baudRate) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

bool SizeOf(uint8_t byteSize, tcflag_t& flags) {
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    if (byteSize < 5 || byteSize > 8) {
        return false;
    }
    flags = kSizes[byteSize - 5];
    return true;
}

// Parity codes as the Windows DCB numbers them: none, odd, even, mark, space.
bool ParityOf(uint8_t parity, tcflag_t& flags) {
    switch (parity) {
        case 0:
            flags = 0;
            return true;
        case 1:
            flags = PARENB | PARODD;
            return true;
        case 2:
            flags = PARENB;
            return true;
#ifdef CMSPAR
        case 3:
            flags = PARENB | PARODD | CMSPAR;
            return true;
        case 4:
            flags = PARENB | CMSPAR;
            return true;
#endif
        default:
            return false;
    }
}

// Stop-bit codes as the DCB numbers them; termios has no one and a half.
bool StopBitsOf(uint8_t stopBits, tcflag_t& flags) {
    if (stopBits != 0 && stopBits != 2) {
        return false;
    }
    flags = stopBits == 2 ? CSTOPB : 0;
    return true;
}

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// tcdrain cannot be bounded, so the output queue is watched against the write's deadline instead.
void WaitUntilSent(int fd, Clock::time_point deadline) {
    for (;;) {
        int queued = 0;
        if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) {
            return;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(left, kDrainPoll));
    }
}

// Without opening it: not a character device, or (on Linux) a character device whose kernel class
// is not "tty" (/dev/null is "mem", a watchdog "misc"). A device sysfs does not know (a
// pseudo-terminal's slave, another system) is opened and asked.
bool KnownNotATerminal(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return false;  // open names the fault
    }
    if (!S_ISCHR(st.st_mode)) {
        return true;
    }
    const std::string subsystem = "/sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
                                  std::to_string(minor(st.st_rdev)) + "/subsystem";
    char target[PATH_MAX];
    const ssize_t size = readlink(subsystem.c_str(), target, sizeof target - 1);
    if (size <= 0) {
        return false;
    }
    const std::string_view name(target, static_cast<size_t>(size));
    return !name.ends_with("/tty");
}

}  // namespace

CSerialPort::CSerialPort() : m_hPort(std::make_unique<Handle>()) {}

CSerialPort::~CSerialPort() {
    std::lock_guard lock(m_lock);
    if (m_bOpen) {
        CloseLocked();
    }
}

bool CSerialPort::OpenLocked() {
    if (!ResolveDeviceLocked()) {
        return false;
    }
    // A path from outside (a watched folder's entry, a by-id link) may name anything. What is known
    // not to be a terminal is not opened at all: opening a device can act (a watchdog starts
    // counting), and a file or a FIFO is no port.
    if (KnownNotATerminal(m_lastDevice)) {
        m_lastFailure = OpenFailure::NoDevice;
        return false;
    }
    // O_NOCTTY: a port never becomes this process's controlling terminal; O_NONBLOCK: the open does
    // not wait for a modem's carrier.
    const int fd = RetryOnEintr(
        [&] { return ::open(m_lastDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) {
        m_lastFailure = FailureOfOpen(errno);
        return false;
    }
    // Before anything else is done on it (lock, exclusive flag, settings, a write).
    if (!isatty(fd)) {
        m_lastFailure = OpenFailure::NoDevice;
        ::close(fd);
        return false;
    }
    // flock before TIOCEXCL: when someone else holds the port, the exclusive flag on the tty is theirs
    // and must stay set. flock also holds against root, whom TIOCEXCL lets through.
    if (RetryOnEintr([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
        m_lastFailure = errno == EWOULDBLOCK ? OpenFailure::Busy : OpenFailure::Other;
        ::close(fd);
        return false;
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        m_lastFailure = OpenFailure::Other;
        ::close(fd);
        return false;
    }
    m_hPort->fd = fd;
    if (!ApplyLineSettings()) {
        m_lastFailure = OpenFailure::LineSettings;
        CloseLocked();
        return false;
    }
    // After the settings, so nothing queued before this Open, in either direction, reaches the link.
    tcflush(fd, TCIOFLUSH);
    m_lastFailure = OpenFailure::None;
    m_bOpen = 1;
    return true;
}

int CSerialPort::DescriptorLocked() const {
    return m_hPort->fd;
}

bool CSerialPort::ApplyLineSettings() {
    const int fd = m_hPort->fd;
    speed_t speed = 0;
    tcflag_t size = 0;
    tcflag_t parity = 0;
    tcflag_t stopBits = 0;
    if (!SpeedOf(m_dwBaudRate, speed) || !SizeOf(m_nByteSize, size) || !ParityOf(m_nParity, parity) ||
        !StopBitsOf(m_nStopBits, stopBits)) {
        return false;
    }
    termios wanted{};
    if (tcgetattr(fd, &wanted) != 0) {
        return false;
    }
    // Binary line; hardware flow control, HUPCL and the control characters stay as the port has them.
    wanted.c_iflag &= ~kInputProcessing;
    wanted.c_oflag &= ~OPOST;
    wanted.c_lflag &= ~kLocalProcessing;
    wanted.c_cflag &= ~kFraming;
    wanted.c_cflag |= CREAD | CLOCAL | size | parity | stopBits;
    // Read asks only for the bytes FIONREAD reports, so the driver never has to wait for more.
    wanted.c_cc[VMIN] = 0;
    wanted.c_cc[VTIME] = 0;
    if (cfsetispeed(&wanted, speed) != 0 || cfsetospeed(&wanted, speed) != 0) {
        return false;
    }
    if (RetryOnEintr([&] { return tcsetattr(fd, TCSANOW, &wanted); }) != 0) {
        return false;
    }
    // tcsetattr succeeds when any part applied; a driver that cannot do a size, parity or speed
    // silently keeps its own, which shows only when the settings are read back.
    termios applied{};
    if (tcgetattr(fd, &applied) != 0) {
        return false;
    }
    return (applied.c_cflag & kFraming) == (wanted.c_cflag & kFraming) && cfgetispeed(&applied) == speed &&
           cfgetospeed(&applied) == speed && (applied.c_iflag & kInputProcessing) == 0 &&
           (applied.c_oflag & OPOST) == 0 && (applied.c_lflag & kLocalProcessing) == 0;
}

bool CSerialPort::CloseLocked() {
    m_bOpen = 0;
    const int fd = std::exchange(m_hPort->fd, -1);
    if (fd < 0) {
        return false;
    }
    // The exclusive flag belongs to the tty, not to this descriptor: left set, it locks out the next
    // program. Output that a timed-out write left queued is dropped, or close would wait for it (up
    // to 30 s on a stalled line); bytes already handed on stay untouched.
    ioctl(fd, TIOCNXCL);
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
        tcflush(fd, TCOFLUSH);
    }
    return ::close(fd) == 0;  // also releases the flock
}

uint32_t CSerialPort::Read(uint8_t* buffer, uint32_t count) {
    std::lock_guard lock(m_lock);
    if (!m_bOpen) {
        return 0;
    }
    const int fd = m_hPort->fd;
    // FIONREAD fails with EIO once the device has gone: nothing to read, like an empty queue.
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) != 0 || waiting <= 0) {
        return 0;
    }
    const size_t wanted = std::min<size_t>(count, static_cast<size_t>(waiting));
    if (wanted == 0) {
        return 0;
    }
    const ssize_t got = RetryOnEintr([&] { return ::read(fd, buffer, wanted); });
    return got > 0 ? static_cast<uint32_t>(got) : 0;
}

bool CSerialPort::Write(const uint8_t* buffer, uint32_t count) {
    std::lock_guard lock(m_lock);
    if (!m_bOpen) {
        return false;
    }
    const int fd = m_hPort->fd;
    const Clock::time_point deadline = Clock::now() + kWriteTimeout;
    bool accepted = false;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, buffer + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            accepted = true;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Only a write the platform turns down at once fails; once it has taken the write, whatever
        // becomes of the rest of the bytes, the write counts as done.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return accepted;
        }
        accepted = true;
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            return true;
        }
        pollfd room{fd, POLLOUT, 0};
        if (poll(&room, 1, left) > 0 && (room.revents & POLLOUT) == 0) {
            return true;  // hung up or failed while waiting for room
        }
    }
    WaitUntilSent(fd, deadline);
    return true;
}
