#pragma once
// The console's side of the line, for talking to the simulator in tests: request frames built
// with the frame module, a raw port on the simulator's device path, and the console's checks on
// what comes back. Plus the simulator running in-process on a thread of its own.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/simulator.h"

namespace simtest {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// A generous deadline for anything that should happen "at once".
inline constexpr std::chrono::milliseconds kDeadline = 5s;

// The request frame the console sends for `data` (control 0x20).
Bytes RequestFrame(const Bytes& data);
// The fixed request frames, from the console's data writers.
Bytes ConnectRequest();
Bytes ReadRunRequest();
Bytes ReadNetRequest();
Bytes WorkModeRequest();
Bytes Request0F();
Bytes WriteRunRequest(std::span<const uint8_t> payload);  // 34 bytes, then the 20 zero bytes
Bytes WriteNetRequest(std::span<const uint8_t> payload);  // 178 bytes

// The reply frame the simulator sends for `data` when nothing is wrong.
Bytes ReplyFrame(const Bytes& data);

// The console's checks on a reply: start bytes, address 88 x 6, checksum, end byte, length.
bool ConsoleAccepts(const Bytes& frame);
// DATA of a frame (no checks).
Bytes DataOf(const Bytes& frame);

// A path in $TMPDIR (or /tmp) named NAME.PID, for a file a test gives the simulator.
std::string TempPath(const char* name);

// The simulator, given command-line arguments, serving its line until destroyed.
class RunningSim {
public:
    explicit RunningSim(std::vector<std::string> args);
    ~RunningSim();

    const std::string& Path() const { return m_path; }
    // Waits for the simulator to end by itself (vanish, line failure) or stops it; then its log.
    sim::RunEnd Finish();
    // Only after Finish.
    std::string Log() const { return m_log.str(); }
    // Whether Run ended by itself within the deadline.
    bool EndsWithin(std::chrono::milliseconds deadline);

private:
    std::ostringstream m_log;
    std::unique_ptr<sim::Simulator> m_sim;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    sim::RunEnd m_end = sim::RunEnd::Stopped;
    std::thread m_thread;
};

// The device path opened as the console opens its port: raw, non-blocking.
class ConsolePort {
public:
    explicit ConsolePort(const std::string& path);
    ~ConsolePort();
    ConsolePort(const ConsolePort&) = delete;
    ConsolePort& operator=(const ConsolePort&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    void Send(const Bytes& bytes);
    // Up to `count` bytes; fewer when the deadline passes first.
    Bytes Read(size_t count, std::chrono::milliseconds deadline = kDeadline);
    // One frame by its length byte (no checks); empty when it does not come in time.
    Bytes ReadFrame(std::chrono::milliseconds deadline = kDeadline);
    // Everything that arrives before `marker`, reading until the marker has come; nullopt when
    // it does not come in time.
    std::optional<Bytes> ReadUntil(const Bytes& marker, std::chrono::milliseconds deadline = kDeadline);
    // Sends `request`, then a probe request, and returns what arrived before the probe's plain
    // reply: the answer to `request`, whatever shape it has. The probe is a connect request to a
    // ready terminal in configuration mode unless given; faults under test must spare it.
    std::optional<Bytes> Exchange(const Bytes& request);
    std::optional<Bytes> Exchange(const Bytes& request, const Bytes& probe, const Bytes& probeReply);

private:
    int m_fd = -1;
};

}  // namespace simtest
