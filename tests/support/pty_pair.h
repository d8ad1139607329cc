#pragma once
// A pseudo-terminal pair standing in for a serial line: the code under test opens the slave path
// like a serial device; the test reads and writes the master. One slave descriptor stays open in
// the fixture so the master does not see a hang-up whenever the code under test closes the port.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class PtyPair {
public:
    PtyPair();  // throws std::runtime_error when no pty can be had
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }
    int MasterFd() const { return m_master; }

    // Writes all bytes to the master (they arrive at the slave).
    void Write(const std::vector<uint8_t>& bytes);
    // Bytes the slave side has sent, read from the master without waiting.
    std::vector<uint8_t> ReadAvailable();
    // Reads from the master until `count` bytes arrived or the time is up.
    std::vector<uint8_t> ReadExactly(size_t count, std::chrono::milliseconds timeout);
    // Closes the master: the line vanishes for the slave side.
    void CloseMaster();
    // Closes the fixture's own slave descriptor (so that the slave side sees only the code under test).
    void CloseKeeper();

private:
    int m_master = -1;
    int m_keeper = -1;
    std::string m_slavePath;
};

}  // namespace testing_support
