#pragma once
// The terminal's side of the protocol: what it holds and what it answers to each request.
// Pure state and bytes, no I/O; one thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/frame.h"

namespace sim {

using Clock = std::chrono::steady_clock;

// Control byte of every reply: the request's 0x20 with the direction bit 0x80 in its place. The
// console does not look at it.
inline constexpr uint8_t CTRL_REPLY = 0x80;

// What the terminal reports for --mode abnormal: neither working nor configuration mode.
inline constexpr uint8_t MODE_ABNORMAL = 2;

using RunPayload = std::array<uint8_t, RUN_PAYLOAD_SIZE>;
using NetPayload = std::array<uint8_t, NET_PAYLOAD_SIZE>;

// Realistic factory values, so a first read fills the console's form with something sensible.
RunPayload DefaultRunPayload();
NetPayload DefaultNetPayload();

// The commands the terminal knows, by their names on the command line ("read-run", "0f", ...).
std::optional<uint8_t> CommandByName(std::string_view name);
// "read-run (0x02)"; unknown codes as "0x7e".
std::string CommandLabel(uint8_t code);
bool IsKnownCommand(uint8_t code);

struct TerminalSettings {
    bool ready = true;
    uint8_t mode = MODE_CONFIG;
    std::chrono::milliseconds restartPause{2000};
    // A terminal still booting answers connect "not ready" this long after it started.
    std::chrono::milliseconds readyAfter{0};
};

class Terminal {
public:
    explicit Terminal(const TerminalSettings& settings);

    struct Answer {
        std::vector<uint8_t> data;  // the reply's DATA: code, tag, payload
        std::string problem;        // why a download was refused, for the log; empty when none
    };

    // The reply DATA for a request whose DATA is `request` (code and tag checked by the caller,
    // code known). Downloads are stored unless `refuseWrites`; the working-mode command starts a
    // restart.
    Answer Handle(std::span<const uint8_t> request, Clock::time_point now, bool refuseWrites);

    // While restarting after the working-mode command the terminal hears nothing.
    bool Restarting(Clock::time_point now) const { return now < m_restartEnd; }

    bool Ready() const { return m_ready; }
    uint8_t Mode() const { return m_mode; }
    const RunPayload& Run() const { return m_run; }
    const NetPayload& Net() const { return m_net; }
    // What it holds from now on, as if downloaded.
    void SetRun(const RunPayload& payload) { m_run = payload; }
    void SetNet(const NetPayload& payload) { m_net = payload; }

private:
    std::vector<uint8_t> Reply(uint8_t code, std::span<const uint8_t> payload) const;
    Answer Store(std::span<const uint8_t> request, std::span<uint8_t> target, bool refuse);

    bool m_ready;
    Clock::time_point m_readyFrom;
    uint8_t m_mode;
    std::chrono::milliseconds m_restartPause;
    Clock::time_point m_restartEnd{};
    RunPayload m_run;
    NetPayload m_net;
};

}  // namespace sim
