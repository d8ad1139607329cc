/*
 * Buffers a serial port's input so a test can take it either as newline-ended reply lines or as
 * exact byte counts, polling the port with short sleeps until a deadline. Bytes read past a line's
 * end stay in m_pending for the next ReadLine or ReadBytes, so the two can be mixed on one stream.
 */
#include "tests/serial_win32/line_peer.h"

#include <windows.h>

#include <algorithm>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the polling loops from spinning while the port has nothing.
void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

bool LinePeer::Send(const std::string& command) {
    const std::string line = command + "\n";
    return SendBytes(std::vector<uint8_t>(line.begin(), line.end()));
}

bool LinePeer::SendBytes(const std::vector<uint8_t>& bytes) {
    return m_port.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

std::string LinePeer::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // A line already buffered is returned before the deadline is checked, so it comes back
        // even after the time-out.
        auto end = std::find(m_pending.begin(), m_pending.end(), '\n');
        if (end != m_pending.end()) {
            std::string line(m_pending.begin(), end);
            m_pending.erase(m_pending.begin(), end + 1);
            return line;
        }
        if (Clock::now() >= deadline) {
            return {};
        }
        uint8_t buffer[256];
        const uint32_t got = m_port.Read(buffer, sizeof buffer);
        m_pending.insert(m_pending.end(), buffer, buffer + got);
        if (got == 0) {
            Pause();
        }
    }
}

std::vector<uint8_t> LinePeer::ReadBytes(size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (m_pending.size() < count && Clock::now() < deadline) {
        // Asks only for the bytes still missing, so the port is never read past count.
        std::vector<uint8_t> buffer(count - m_pending.size());
        const uint32_t got = m_port.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
        m_pending.insert(m_pending.end(), buffer.begin(), buffer.begin() + got);
        if (got == 0) {
            Pause();
        }
    }
    const size_t taken = std::min(count, m_pending.size());
    std::vector<uint8_t> out(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(taken));
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(taken));
    return out;
}

bool RunningUnderWine() {
    // ntdll under Wine exports wine_get_version; the one in Windows does not.
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
