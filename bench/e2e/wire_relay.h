#pragma once
// A relay on the line between the console and quorvane-sim that notes when bytes pass, so the
// bench can time the console against the wire. It can also stand in for the terminal once: the
// next request is answered with scripted bytes written at once (a peer that sends noise before
// its reply). Linux only; its own latency (one poll wake-up per chunk) is in every figure.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_pair.h"

namespace bench_e2e {

class WireRelay {
public:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point at;  // read from its sender (console) or written to the console (replies)
        bool fromConsole;
        size_t size;
    };

    explicit WireRelay(const std::string& simDevice);
    ~WireRelay();
    WireRelay(const WireRelay&) = delete;
    WireRelay& operator=(const WireRelay&) = delete;

    bool Started() const { return m_sim >= 0; }
    // The device the console opens.
    const std::string& ConsoleDevice() const { return m_console.SlavePath(); }

    // What passed since the last Clear, oldest first.
    std::vector<Chunk> Chunks() const;
    void Clear();
    // The next whole request is not passed on; these bytes answer it at once.
    void AnswerNextRequest(std::vector<uint8_t> answer);

private:
    void Run();
    void FromConsole(const uint8_t* bytes, size_t size, Clock::time_point at);
    void Note(bool fromConsole, size_t size, Clock::time_point at);

    testing_support::PtyPair m_console;
    int m_sim = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Chunk> m_chunks;
    std::optional<std::vector<uint8_t>> m_answer;
    std::vector<uint8_t> m_request;  // of the request being answered
};

}  // namespace bench_e2e
