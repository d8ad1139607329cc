#pragma once
// A Link against a real CSerialPort on the slave side of a pty pair. Every good frame the assembler
// hands on is recorded as its bytes, and every event the link emits.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "link/link_engine.h"
#include "serial/serial_port.h"
#include "tests/support/pty_pair.h"

using Bytes = std::vector<uint8_t>;

// How long a test waits for the line or the worker before it calls it a failure.
inline constexpr auto kWaitLimit = std::chrono::seconds(5);

// Whether condition holds within kWaitLimit, looking every millisecond; for what a worker does.
template <typename Condition>
bool WaitFor(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A reply frame as the terminal sends it: control 0x20, address 88 x 6.
Bytes ReplyFrame(const Bytes& data, uint8_t control = CTRL_REQUEST);
// The terminal's connect reply: ready, then the mode it is in.
Bytes ConnectReply(uint8_t ready = 1, uint8_t mode = 1);
// A reply's data: its code, a tag, then size bytes of fill.
Bytes WithPayload(uint8_t code, size_t size, uint8_t fill = 0x31, uint8_t tag = DATA_TAG);
// The parts one after the other, as one stream.
Bytes Join(std::initializer_list<Bytes> parts);
// The frame with one byte changed, its checksum left as it was.
Bytes WithByte(Bytes frame, size_t offset, uint8_t value);

// Stand-ins for the parameter builders: code, tag, then a ramp, as long as the real ones.
size_t StubWriteRun(uint8_t* data);
size_t StubWriteNet(uint8_t* data);

// What a link told its observer, in order; safe across threads.
class Recorder : public LinkObserver {
public:
    void OnAwaiting(const CommandInfo& command) override;
    void OnFrame(const uint8_t* frame, size_t size, const FrameJudgement& judgement) override;
    void OnReply(const ReplyEvent& event) override;
    void OnLineLost() override;

    std::vector<Bytes> Frames() const;
    std::vector<ReplyEvent> Events() const;
    // The commands whose requests went out awaiting a reply.
    std::vector<uint8_t> Awaited() const;
    int LinesLost() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Bytes> m_frames;
    std::vector<ReplyEvent> m_events;
    std::vector<uint8_t> m_awaited;
    int m_linesLost = 0;
};

class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes bytes to the line and waits until all of them wait at the port.
    void Send(const Bytes& bytes);
    // Receive steps until the port's input queue is empty.
    void Drain();
    // Bytes waiting in the port's input queue.
    size_t Waiting() const;
    // The next count bytes the engine wrote to the line (fewer if they do not come within 5 s).
    Bytes Sent(size_t count);
    // The good frames the link handed on.
    std::vector<Bytes> Dispatched() const { return m_recorder.Frames(); }
    void ClearDispatched() { m_recorder.Clear(); }

    Recorder m_recorder;
    std::unique_ptr<testing_support::PtyPair> m_pty;
    CSerialPort m_port;
    Link m_link;  // after the port: its worker stops first

private:
    int m_probe = -1;  // second descriptor on the slave, only to ask how many bytes wait
};
