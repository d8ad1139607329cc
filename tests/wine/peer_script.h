#pragma once
// The far end of the line for the Windows serial tests: serves peer_protocol.h on a pty master.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/pty_pair.h"

class PeerScript {
public:
    explicit PeerScript(testing_support::PtyPair& pty) : m_pty(pty) {}

    // Serves the line for up to `most`: reads and answers commands, sends what is due.
    void Step(std::chrono::milliseconds most);

private:
    using Clock = std::chrono::steady_clock;
    enum class Mode { Command, Echo, Held, Discard };

    void Take(uint8_t byte);
    void Run(const std::string& command);
    void Reply(const std::string& line);
    void SendDue();
    std::string LineSettings() const;

    testing_support::PtyPair& m_pty;
    Mode m_mode = Mode::Command;
    std::string m_command;
    std::vector<uint8_t> m_echo;
    size_t m_echoLeft = 0;
    Clock::time_point m_heldUntil;
    size_t m_discarded = 0;
    std::string m_tail;  // the last bytes while discarding, to find the "sync" line
    std::multimap<Clock::time_point, std::vector<uint8_t>> m_due;
};
