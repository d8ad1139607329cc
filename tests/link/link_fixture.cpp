/*
 * Builds test frames and byte streams through EncodeFrame, records what a Link reports to its
 * observer, and sets up a Link in front of a CSerialPort opened on the slave end of a pty pair.
 * Send writes bytes on the master side and polls a second slave descriptor until those bytes are
 * waiting. Drain then runs receive steps until that count reaches zero, and Sent reads back from
 * the master what the engine wrote.
 */
#include "tests/link/link_fixture.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <thread>

namespace {

constexpr uint8_t kComNumber = 3;

}  // namespace

Bytes ReplyFrame(const Bytes& data, uint8_t control) {
    Bytes frame(data.size() + FRAME_OVERHEAD);
    // The buffer is sized for the whole frame, then trimmed to the count EncodeFrame returns.
    frame.resize(EncodeFrame(control, data.data(), static_cast<uint8_t>(data.size()), frame.data()));
    return frame;
}

Bytes ConnectReply(uint8_t ready, uint8_t mode) {
    return ReplyFrame({CMD_CONNECT, DATA_TAG, ready, mode});
}

// For example, size 3 gives {code, tag, fill, fill, fill}, which is size + 2 bytes.
Bytes WithPayload(uint8_t code, size_t size, uint8_t fill, uint8_t tag) {
    Bytes data = {code, tag};
    data.insert(data.end(), size, fill);
    return data;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes WithByte(Bytes frame, size_t offset, uint8_t value) {
    frame[offset] = value;
    return frame;
}

size_t StubWriteRun(uint8_t* data) {
    data[0] = CMD_WRITE_RUN;
    data[1] = DATA_TAG;
    // Offsets 2 up to RUN_WRITE_DATA_SIZE count up from 0x40, so the returned size equals the
    // bytes written.
    std::iota(data + 2, data + RUN_WRITE_DATA_SIZE, uint8_t{0x40});
    return RUN_WRITE_DATA_SIZE;
}

size_t StubWriteNet(uint8_t* data) {
    data[0] = CMD_WRITE_NET;
    data[1] = DATA_TAG;
    std::iota(data + 2, data + NET_WRITE_DATA_SIZE, uint8_t{0x00});
    return NET_WRITE_DATA_SIZE;
}

// Every callback and getter takes m_mutex, so the worker can report while the test thread reads;
// getters return copies.
void Recorder::OnAwaiting(const CommandInfo& command) {
    std::lock_guard lock(m_mutex);
    m_awaited.push_back(command.code);
}

void Recorder::OnFrame(const uint8_t* frame, size_t size, const FrameJudgement&) {
    std::lock_guard lock(m_mutex);
    m_frames.emplace_back(frame, frame + size);
}

void Recorder::OnReply(const ReplyEvent& event) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(event);
}

void Recorder::OnLineLost() {
    std::lock_guard lock(m_mutex);
    ++m_linesLost;
}

std::vector<Bytes> Recorder::Frames() const {
    std::lock_guard lock(m_mutex);
    return m_frames;
}

std::vector<ReplyEvent> Recorder::Events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<uint8_t> Recorder::Awaited() const {
    std::lock_guard lock(m_mutex);
    return m_awaited;
}

int Recorder::LinesLost() const {
    std::lock_guard lock(m_mutex);
    return m_linesLost;
}

void Recorder::Clear() {
    std::lock_guard lock(m_mutex);
    m_frames.clear();
    m_events.clear();
    m_awaited.clear();
    m_linesLost = 0;
}

void LinkFixture::SetUp() {
    m_link.SetObserver(&m_recorder);

    m_pty = std::make_unique<testing_support::PtyPair>();
    // Opened before the port takes the line for itself.
    m_probe = ::open(m_pty->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(m_probe, 0);
    // The variable named for COM number 3 is set to the slave path, overwriting any earlier value,
    // before the port is given that number and opened.
    std::string variable = "QUORVANE_COM" + std::to_string(kComNumber);
    ::setenv(variable.c_str(), m_pty->SlavePath().c_str(), 1);
    m_port.SetParams(kComNumber, 8, 0, 0, 4800);
    ASSERT_TRUE(m_port.Open());
}

void LinkFixture::TearDown() {
    // The link is stopped before its port is closed; the probe is closed only if its open
    // succeeded.
    m_link.Stop();
    m_port.Close();
    if (m_probe >= 0) {
        ::close(m_probe);
    }
}

size_t LinkFixture::Waiting() const {
    int waiting = 0;
    // A failed ioctl or a negative count reads as zero, which ends Drain at once and keeps Send
    // polling until kWaitLimit.
    if (::ioctl(m_probe, FIONREAD, &waiting) != 0 || waiting < 0) {
        return 0;
    }
    return static_cast<size_t>(waiting);
}

void LinkFixture::Send(const Bytes& bytes) {
    // The target includes bytes already waiting, so leftovers are not counted as the new bytes.
    size_t target = Waiting() + bytes.size();
    m_pty->Write(bytes);
    auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (Waiting() < target && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(Waiting(), target) << "bytes did not reach the port";
}

void LinkFixture::Drain() {
    // Every receive step takes at least one waiting byte, so this ends.
    while (Waiting() > 0) {
        m_link.ReceiveStep(&m_port);
    }
}

Bytes LinkFixture::Sent(size_t count) {
    return m_pty->ReadExactly(count, std::chrono::duration_cast<std::chrono::milliseconds>(kWaitLimit));
}
