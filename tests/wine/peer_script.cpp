/*
 * Serves the peer protocol on a pty master, one byte at a time. Step waits for input or for the
 * next scheduled send, and hands every byte it reads to Take. Take's mode decides what the byte
 * does: it extends a command line, joins an echo block, is left unread while held, or is counted
 * while it waits for "sync". Run parses a finished line and then replies, switches mode, or queues
 * byte vectors in m_due keyed by their send time. SendDue writes whatever has come due, earliest
 * first.
 */
#include "tests/wine/peer_script.h"

#include <poll.h>
#include <termios.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "tests/wine/peer_protocol.h"

namespace {

// Byte i of the result is PatternByte(first + i), so Pattern(1, i) is the single byte i of a drip
// and a drip of N carries the same bytes as "send N".
std::vector<uint8_t> Pattern(size_t count, size_t first = 0) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = peer_protocol::PatternByte(first + i);
    }
    return bytes;
}

// Any speed code not in the table, such as B300 or B230400, reports 0.
unsigned SpeedOf(speed_t speed) {
    static const std::pair<speed_t, unsigned> kSpeeds[] = {
        {B1200, 1200},   {B2400, 2400},   {B4800, 4800},   {B9600, 9600},
        {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200},
    };
    for (const auto& [code, baud] : kSpeeds) {
        if (code == speed) {
            return baud;
        }
    }
    return 0;
}

unsigned CharacterSize(tcflag_t cflag) {
    switch (cflag & CSIZE) {
        case CS5:
            return 5;
        case CS6:
            return 6;
        case CS7:
            return 7;
        default:
            return 8;
    }
}

}  // namespace

// The wait ends at the step's deadline or at the first due send, whichever is sooner: with most =
// 20 ms and a send due in 5 ms, it waits 5 ms.
void PeerScript::Step(std::chrono::milliseconds most) {
    auto until = Clock::now() + most;
    if (!m_due.empty()) {
        until = std::min(until, m_due.begin()->first);
    }
    // While held, nothing is read, so the bytes stay queued in the pty; once m_heldUntil passes,
    // the mode turns to Discard and the next Step reads and counts them.
    if (m_mode == Mode::Held) {
        until = std::min(until, m_heldUntil);
        std::this_thread::sleep_until(until);
        if (Clock::now() >= m_heldUntil) {
            m_mode = Mode::Discard;
        }
    } else {
        // A due time already past makes wait negative, and the clamp to 0 makes poll return at
        // once.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        pollfd p{m_pty.MasterFd(), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::max<long long>(wait.count(), 0))) > 0) {
            for (uint8_t byte : m_pty.ReadAvailable()) {
                Take(byte);
            }
        }
    }
    SendDue();
}

void PeerScript::Take(uint8_t byte) {
    switch (m_mode) {
        case Mode::Command:
            if (byte != '\n') {
                m_command += static_cast<char>(byte);
                return;
            }
            Run(m_command);
            m_command.clear();
            return;
        case Mode::Echo:
            m_echo.push_back(byte);
            // The count never starts at 0 here, because Run enters Echo only when count > 0.
            if (--m_echoLeft == 0) {
                m_pty.Write(m_echo);
                m_echo.clear();
                m_mode = Mode::Command;
            }
            return;
        case Mode::Held:
            return;
        case Mode::Discard:
            // m_discarded also counts the bytes of "sync\n" itself, which is why the reply
            // subtracts the tail's five bytes: 100 stray bytes and then "sync\n" give 105 - 5,
            // "synced 100".
            ++m_discarded;
            m_tail += static_cast<char>(byte);
            // Only the last five bytes are kept, enough to match "sync\n" however the bytes were
            // split across reads.
            if (m_tail.size() > 5) {
                m_tail.erase(0, 1);
            }
            if (m_tail == "sync\n") {
                Reply("synced " + std::to_string(m_discarded - m_tail.size()));
                m_mode = Mode::Command;
            }
            return;
    }
}

void PeerScript::Run(const std::string& command) {
    std::istringstream in(command);
    std::string verb;
    size_t count = 0;
    long ms = 0;
    in >> verb;
    if (verb == "ping") {
        Reply("pong");
    } else if (verb == "line") {
        Reply(LineSettings());
    } else if (verb == "echo" && in >> count && count > 0) {
        m_echoLeft = count;
        m_mode = Mode::Echo;
    } else if (verb == "send" && in >> count) {
        m_pty.Write(Pattern(count));
    } else if (verb == "drip" && in >> count >> ms) {
        for (size_t i = 0; i < count; ++i) {
            // Byte i is due (i + 1) × ms from now: "drip 3 100" queues bytes 0, 1 and 2 at about
            // 100, 200 and 300 ms.
            m_due.emplace(Clock::now() + std::chrono::milliseconds(ms * static_cast<long>(i + 1)),
                          Pattern(1, i));
        }
    } else if (verb == "later" && in >> count >> ms) {
        m_due.emplace(Clock::now() + std::chrono::milliseconds(ms), Pattern(count));
    } else if (verb == "hold" && in >> ms) {
        // Each hold resets the dropped count and the tail, so a "synced" reply counts only the
        // bytes of its own hold.
        m_heldUntil = Clock::now() + std::chrono::milliseconds(ms);
        m_discarded = 0;
        m_tail.clear();
        m_mode = Mode::Held;
    } else {
        // This also covers known verbs whose numbers fail to parse, such as "send x" or "drip 4"
        // without MS.
        Reply("error " + command);
    }
}

void PeerScript::Reply(const std::string& line) {
    const std::string text = line + "\n";
    m_pty.Write(std::vector<uint8_t>(text.begin(), text.end()));
}

void PeerScript::SendDue() {
    // The multimap is ordered by time, so the earliest entry is always at begin(); equal times
    // keep the order they were inserted in.
    while (!m_due.empty() && m_due.begin()->first <= Clock::now()) {
        m_pty.Write(m_due.begin()->second);
        m_due.erase(m_due.begin());
    }
}

// The pty's settings are the slave's: the master's ioctls reach the slave's termios on Linux.
std::string PeerScript::LineSettings() const {
    termios tio{};
    // A failed tcgetattr gives "line unknown" and no fields.
    if (tcgetattr(m_pty.MasterFd(), &tio) != 0) {
        return "line unknown";
    }
    // raw=1 only when input has no canonical mode, echo, signals or extensions, output has no
    // post-processing, and input maps no CR or NL and does no flow control or stripping.
    const bool raw = (tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 && (tio.c_oflag & OPOST) == 0 &&
                     (tio.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP)) == 0;
    std::ostringstream out;
    out << "line speed=" << SpeedOf(cfgetospeed(&tio)) << " csize=" << CharacterSize(tio.c_cflag)
        << " parenb=" << ((tio.c_cflag & PARENB) != 0) << " cstopb=" << ((tio.c_cflag & CSTOPB) != 0)
        << " raw=" << raw;
    return out.str();
}
