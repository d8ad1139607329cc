#include "sim/line.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {

namespace {

// Binary 4800 8N1 with no line discipline: a fresh tty would echo, translate CR and swallow
// 0x03, 0x11, 0x13 and 0x7F, all of which occur in frames.
bool MakeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return false;
    }
    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, B4800);
    cfsetospeed(&tio, B4800);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

bool SimLine::OpenPty(std::string& error) {
    Close();
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        error = ErrnoText("cannot open a pseudo-terminal");
        return false;
    }
    m_fd = master;
    m_keeper = slave;
    m_path = name;
    // Raw at once: the console may open the slave and send before it sets the line up.
    if (!MakeRaw(slave) || fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) != 0 ||
        fcntl(master, F_SETFD, FD_CLOEXEC) != 0 || fcntl(slave, F_SETFD, FD_CLOEXEC) != 0) {
        error = ErrnoText("cannot set up the pseudo-terminal " + m_path);
        Close();
        return false;
    }
    return true;
}

bool SimLine::OpenDevice(const std::string& path, std::string& error) {
    Close();
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno == EBUSY ? "cannot open " + path + ": held by another program"
                               : ErrnoText("cannot open " + path);
        return false;
    }
    // The console's own locks, so the two exclude each other both ways: flock holds against root
    // too, TIOCEXCL keeps out programs that do not lock. flock first, so a holder's flag stays set.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "cannot open " + path + ": held by another program"
                                     : ErrnoText("cannot lock " + path);
        ::close(fd);
        return false;
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        error = ErrnoText("cannot open " + path + " exclusively");
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_exclusive = true;
    m_path = path;
    if (!MakeRaw(fd)) {
        error = ErrnoText("cannot set " + path + " to raw 4800 8N1 (is it a serial device?)");
        Close();
        return false;
    }
    tcflush(fd, TCIOFLUSH);
    return true;
}

long SimLine::Read(uint8_t* buffer, size_t size) {
    ssize_t n = ::read(m_fd, buffer, size);
    if (n >= 0) {
        return static_cast<long>(n);
    }
    return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
}

long SimLine::Write(const uint8_t* bytes, size_t count) {
    ssize_t n = ::write(m_fd, bytes, count);
    if (n >= 0) {
        return static_cast<long>(n);
    }
    return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
}

void SimLine::Close() {
    if (m_keeper >= 0) {
        ::close(m_keeper);
        m_keeper = -1;
    }
    if (m_fd >= 0) {
        // The flag belongs to the tty, not to this descriptor: left set, it locks out the next
        // program. Closing releases the flock.
        if (m_exclusive) {
            ioctl(m_fd, TIOCNXCL);
        }
        ::close(m_fd);
        m_fd = -1;
    }
    m_exclusive = false;
}

}  // namespace sim
