#pragma once
// The simulator's end of the serial line: either a pseudo-terminal pair of its own (the console
// opens the slave path; the simulator reads and writes the master) or a real serial device.
//
// With a pseudo-terminal the simulator keeps one slave descriptor open itself, so the master
// never sees a hang-up while the console closes and reopens the port. Closing the line closes
// both, and the slave path disappears, as an unplugged adapter's would.

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

class SimLine {
public:
    SimLine() = default;
    ~SimLine() { Close(); }
    SimLine(const SimLine&) = delete;
    SimLine& operator=(const SimLine&) = delete;

    // Both leave the line closed and set `error` when they fail.
    [[nodiscard]] bool OpenPty(std::string& error);
    // Raw 4800 8N1, like the console's own settings, and held exclusively like the console holds
    // it (flock and TIOCEXCL); `error` ends in "held by another program" when someone else does.
    [[nodiscard]] bool OpenDevice(const std::string& path, std::string& error);

    const std::string& Path() const { return m_path; }
    bool IsOpen() const { return m_fd >= 0; }
    // For poll(): the descriptor that is read and written.
    int Fd() const { return m_fd; }

    // Never wait. Both return the byte count (0: nothing now) or -1 when the line has failed.
    [[nodiscard]] long Read(uint8_t* buffer, size_t size);
    [[nodiscard]] long Write(const uint8_t* bytes, size_t count);

    void Close();

private:
    int m_fd = -1;             // the master, or the device
    int m_keeper = -1;         // our own slave descriptor of a pseudo-terminal
    bool m_exclusive = false;  // TIOCEXCL set on m_fd
    std::string m_path;
};

}  // namespace sim
