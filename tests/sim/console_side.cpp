/*
 * Builds the console's request frames and checks replies, runs the simulator on its own thread,
 * and opens the simulator's device path as a raw, non-blocking 4800-baud port. A test constructs
 * RunningSim, opens a ConsolePort on its Path, then sends frames and reads replies. Read is the
 * base of ReadFrame and ReadUntil, each spending one shared deadline. Exchange ends an answer of
 * any shape by sending a probe whose plain reply marks where that answer stops.
 */
#include "tests/sim/console_side.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "link/frame.h"

namespace simtest {

namespace {

Bytes Encode(uint8_t control, const Bytes& data) {
    // The data length goes into the frame as a single byte.
    Bytes frame(data.size() + FRAME_OVERHEAD);
    EncodeFrame(control, data.data(), static_cast<uint8_t>(data.size()), frame.data());
    return frame;
}

Bytes FromWriter(size_t (*writer)(uint8_t*)) {
    // The writer fills this buffer and returns how many of its bytes form the request data.
    uint8_t data[32];
    size_t n = writer(data);
    return RequestFrame(Bytes(data, data + n));
}

Bytes WriteRequest(uint8_t code, std::span<const uint8_t> payload, size_t zeros) {
    // Request data is the code, the tag, the payload, then zeros padding it out.
    Bytes data{code, DATA_TAG};
    data.insert(data.end(), payload.begin(), payload.end());
    data.insert(data.end(), zeros, 0);
    return RequestFrame(data);
}

}  // namespace

Bytes RequestFrame(const Bytes& data) {
    return Encode(CTRL_REQUEST, data);
}
Bytes ConnectRequest() {
    return FromWriter(WriteConnectData);
}
Bytes ReadRunRequest() {
    return FromWriter(WriteReadRunData);
}
Bytes ReadNetRequest() {
    return FromWriter(WriteReadNetData);
}
Bytes WorkModeRequest() {
    return FromWriter(WriteWorkModeData);
}
Bytes Request0F() {
    return FromWriter(Write0FData);
}

Bytes WriteRunRequest(std::span<const uint8_t> payload) {
    // The 2 counts the code and tag bytes, so a RUN_PAYLOAD_SIZE payload pads the data out to
    // RUN_WRITE_DATA_SIZE.
    return WriteRequest(CMD_WRITE_RUN, payload, RUN_WRITE_DATA_SIZE - 2 - RUN_PAYLOAD_SIZE);
}

Bytes WriteNetRequest(std::span<const uint8_t> payload) {
    return WriteRequest(CMD_WRITE_NET, payload, 0);
}

Bytes ReplyFrame(const Bytes& data) {
    return Encode(sim::CTRL_REPLY, data);
}

bool ConsoleAccepts(const Bytes& frame) {
    // The size is checked before any byte is indexed, so a short or empty frame is rejected
    // without reading past it.
    if (frame.size() < FRAME_OVERHEAD || frame[0] != FRAME_START ||
        frame[FRAME_START2_OFFSET] != FRAME_START) {
        return false;
    }
    const size_t length = frame[FRAME_LENGTH_OFFSET];
    // The length byte must account for every byte received, neither more nor fewer.
    if (frame.size() != length + FRAME_OVERHEAD) {
        return false;
    }
    const size_t end = FRAME_DATA_OFFSET + length;
    // The checksum covers every byte before it, start bytes through DATA; the end byte follows it.
    return Checksum8(frame.data(), static_cast<uint16_t>(end)) == frame[end] && frame[end + 1] == FRAME_END &&
           std::all_of(frame.begin() + FRAME_ADDRESS_OFFSET,
                       frame.begin() + FRAME_ADDRESS_OFFSET + FRAME_ADDRESS_SIZE,
                       [](uint8_t b) { return b == FRAME_ADDRESS_BYTE; });
}

Bytes DataOf(const Bytes& frame) {
    if (frame.size() < FRAME_OVERHEAD) {
        return {};
    }
    // Drops the checksum and end byte at the tail.
    return Bytes(frame.begin() + FRAME_DATA_OFFSET, frame.end() - 2);
}

RunningSim::RunningSim(std::vector<std::string> args) {
    // A program name leads, as in a real argv; the c_str pointers stay valid while args lives,
    // which covers the parse.
    std::vector<const char*> argv{"quorvane-sim"};
    for (const auto& a : args) {
        argv.push_back(a.c_str());
    }
    auto parsed = sim::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    if (parsed.action != sim::ParsedCommandLine::Action::Run) {
        throw std::runtime_error("bad simulator arguments: " + parsed.error);
    }
    m_sim = std::make_unique<sim::Simulator>(parsed.options, m_log);
    std::string error;
    // Open runs before the thread starts, so a throw here leaves no joinable std::thread, whose
    // destructor would terminate the process.
    if (!m_sim->Open(error)) {
        throw std::runtime_error(error);
    }
    m_path = m_sim->DevicePath();
    m_thread = std::thread([this] {
        // m_end is written before m_ended is set, and Finish reads it only after join.
        m_end = m_sim->Run(m_stop);
        m_ended.store(true);
    });
}

RunningSim::~RunningSim() {
    Finish();
}

bool RunningSim::EndsWithin(std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    // Polls every 5 ms and never stops the simulator itself.
    while (!m_ended.load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    return m_ended.load();
}

sim::RunEnd RunningSim::Finish() {
    // After the first call the thread is no longer joinable, so later calls and the destructor
    // only return the stored m_end.
    if (m_thread.joinable()) {
        m_stop.store(true);
        m_thread.join();
    }
    return m_end;
}

ConsolePort::ConsolePort(const std::string& path) {
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // A failed open is left for IsOpen to report; the fd stays -1.
    if (m_fd < 0) {
        return;
    }
    termios tio{};
    tcgetattr(m_fd, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B4800);
    cfsetospeed(&tio, B4800);
    tcsetattr(m_fd, TCSANOW, &tio);
}

ConsolePort::~ConsolePort() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void ConsolePort::Send(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        // Loops over partial writes. When the port would block or the call is interrupted, waits
        // up to 100 ms for it to become writable; a zero write or any other error throws.
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{m_fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            throw std::runtime_error("console port write failed");
        }
    }
}

Bytes ConsolePort::Read(size_t count, std::chrono::milliseconds deadline) {
    Bytes out;
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (out.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{m_fd, POLLIN, 0};
        // A poll time-out or error goes back to the deadline check, which ends the loop once no
        // time is left.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        uint8_t buffer[512];
        // Never asks for more than is still wanted, so bytes beyond count stay on the line.
        ssize_t n = ::read(m_fd, buffer, std::min(sizeof buffer, count - out.size()));
        if (n > 0) {
            out.insert(out.end(), buffer, buffer + n);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    return out;
}

Bytes ConsolePort::ReadFrame(std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(until -
                                                                     std::chrono::steady_clock::now());
    };
    // The header takes the whole deadline; the rest gets only what remains of it.
    Bytes frame = Read(FRAME_HEADER_SIZE, deadline);
    if (frame.size() < FRAME_HEADER_SIZE) {
        return {};
    }
    // The length byte's DATA plus the checksum and end byte, e.g. a length of 5 reads 7 more
    // bytes.
    const size_t rest = frame[FRAME_LENGTH_OFFSET] + 2u;
    Bytes tail = Read(rest, left());
    if (tail.size() < rest) {
        return {};
    }
    frame.insert(frame.end(), tail.begin(), tail.end());
    return frame;
}

std::optional<Bytes> ConsolePort::ReadUntil(const Bytes& marker, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    Bytes got;
    // Compares the marker with the tail of got, back to front. Reading one byte at a time stops
    // exactly at the marker's end, leaving later bytes unread; e.g. marker {A,B} after {x,A,B}
    // gives {x}.
    while (got.size() < marker.size() || !std::equal(marker.rbegin(), marker.rend(), got.rbegin())) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        Bytes one = Read(1, left);
        // Empty once the deadline has passed, including when left is already zero or below.
        if (one.empty()) {
            return std::nullopt;
        }
        got.push_back(one[0]);
    }
    got.resize(got.size() - marker.size());
    return got;
}

std::optional<Bytes> ConsolePort::Exchange(const Bytes& request) {
    return Exchange(request, ConnectRequest(), ReplyFrame({CMD_CONNECT, DATA_TAG, 1, MODE_CONFIG}));
}

std::optional<Bytes> ConsolePort::Exchange(const Bytes& request, const Bytes& probe,
                                           const Bytes& probeReply) {
    Send(request);
    Send(probe);
    return ReadUntil(probeReply);
}

std::string TempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    // The PID keeps test processes running at the same time from sharing a file.
    return std::string(dir ? dir : "/tmp") + "/" + name + "." + std::to_string(getpid());
}

}  // namespace simtest
