#pragma once
// The terminal's end of a pseudo-terminal pair, for tests that drive the console: a thread of its
// own reads the console's request frames, checks them as the terminal would (start bytes, address,
// checksum, end byte), queues the good ones and, where a test asked for it, answers at once.
//
// Thread safety: every member may be called from any thread. TakeRequest never waits, so a test
// whose thread must keep serving a window can poll it.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_pair.h"

namespace testing_support {

struct RequestFrame {
    uint8_t control = 0;
    std::vector<uint8_t> data;  // DATA: command code, tag, payload

    uint8_t Command() const { return data.empty() ? 0 : data[0]; }
    // DATA[2] on.
    std::vector<uint8_t> Payload() const;
};

class ScriptedTerminal {
public:
    ScriptedTerminal();  // throws std::runtime_error when no pty can be had
    ~ScriptedTerminal();
    ScriptedTerminal(const ScriptedTerminal&) = delete;
    ScriptedTerminal& operator=(const ScriptedTerminal&) = delete;

    // The path the console opens as its serial device.
    const std::string& DevicePath() const { return m_pty.SlavePath(); }

    // A complete reply frame around DATA (code, tag, payload).
    static std::vector<uint8_t> Frame(const std::vector<uint8_t>& data, uint8_t control = 0x80);

    // From now on every request with this command code is answered with `reply` as soon as it is
    // read; it is still queued for TakeRequest. An empty reply removes the rule.
    void AutoReply(uint8_t command, std::vector<uint8_t> reply);
    void AutoReply(const std::map<uint8_t, std::vector<uint8_t>>& replies);

    // Sends bytes to the console.
    void Reply(const std::vector<uint8_t>& bytes);

    // The oldest request not taken yet, without waiting.
    std::optional<RequestFrame> TakeRequest();
    // Requests received so far, taken or not.
    size_t RequestCount() const;
    // Bytes from the console that did not belong to a good frame.
    size_t DiscardedBytes() const;

private:
    void ReadLoop();
    void Parse();

    PtyPair m_pty;
    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_input;  // reader thread only
    std::deque<RequestFrame> m_queue;
    std::map<uint8_t, std::vector<uint8_t>> m_autoReplies;
    size_t m_requestCount = 0;
    size_t m_discarded = 0;
    std::mutex m_writeMutex;  // one reply's bytes are never interleaved with another's
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
};

}  // namespace testing_support
