#pragma once
// The engine against a real CSerialPort on the slave side of a pty pair, with the window recorder
// as the main window. Every good frame the assembler hands on is recorded as its bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "link/link_engine.h"
#include "serial/serial_port.h"
#include "tests/support/pty_pair.h"
#include "window/headless_window.h"

using Bytes = std::vector<uint8_t>;

// A reply frame as the terminal sends it: control 0x20, address 88 x 6.
Bytes ReplyFrame(const Bytes& data, uint8_t control = CTRL_REQUEST);

// Frames given to g_linkPeers.dispatch by RecordDispatch, in order; safe across threads.
void RecordDispatch(LinkState& state);
std::vector<Bytes> Dispatched();
void ClearDispatched();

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

    win::HeadlessWindow m_window;
    std::unique_ptr<testing_support::PtyPair> m_pty;
    CSerialPort m_port;

private:
    int m_probe = -1;  // second descriptor on the slave, only to ask how many bytes wait
};
