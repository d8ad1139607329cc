#pragma once
// The console's side of the line protocol in tests/wine/peer_protocol.h, spoken through the
// CSerialPort under test. Waits are generous and end as soon as the condition holds.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "serial/serial_port.h"

class LinePeer {
public:
    explicit LinePeer(CSerialPort& port) : m_port(port) {}

    bool Send(const std::string& command);
    bool SendBytes(const std::vector<uint8_t>& bytes);
    // The next reply line without its '\n'; empty when none came in time.
    std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Up to `count` bytes, returning early only at the time-out.
    std::vector<uint8_t> ReadBytes(size_t count,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    CSerialPort& m_port;
    std::vector<uint8_t> m_pending;  // read from the port but not handed out yet
};

// True when this program runs under Wine rather than Windows.
bool RunningUnderWine();
