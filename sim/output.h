#pragma once
// Replies on their way out. A transmission is a reply as the line carries it: pieces of bytes,
// each after a gap, not before a due time. Transmissions go out one at a time, earliest due
// first, so a late reply lets the replies after it pass. With pacing every byte takes the time a
// 4800-baud line needs for it (10 bits: start, 8 data, stop); bytes that fell behind the clock
// go out together, so the average rate is right. With bursts the line hands paced bytes over in
// clumps, as a USB adapter does.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/terminal.h"

namespace sim {

inline constexpr std::chrono::nanoseconds kByteTime{10'000'000'000 / 4800};

// Paced bytes handed over `size` at a time, each burst `gap` later than the one before beyond
// the time the line needs for its bytes: a reply comes in clumps and a little slower than the
// wire, as through an adapter that collects bytes before it passes them on. Size 1 without a gap
// is the plain line.
struct Bursts {
    size_t size = 1;
    std::chrono::microseconds gap{0};
};

struct Segment {
    std::chrono::milliseconds gap{0};  // silence on the line before the first byte
    std::vector<uint8_t> bytes;
};

struct Transmission {
    Clock::time_point due;
    std::vector<Segment> segments;
};

class OutputQueue {
public:
    // Writes at most `count` bytes; returns how many went out (0: try again later) or -1 when the
    // line failed.
    using WriteFn = std::function<long(const uint8_t* bytes, size_t count)>;
    using StartFn = std::function<void(const Transmission&)>;

    explicit OutputQueue(bool pacing, Bursts bursts = {}) : m_pacing(pacing), m_bursts(bursts) {}

    void Add(Transmission transmission);
    bool Idle() const { return !m_current && m_waiting.empty(); }

    struct Next {
        bool lineFailed = false;
        std::optional<Clock::time_point> wake;  // when there is more to write; nullopt when idle
    };
    // Writes what is due at `now`; `onStart` sees each transmission as it begins.
    Next Pump(Clock::time_point now, const WriteFn& write, const StartFn& onStart);

private:
    // With pacing: from one burst to the next, and when byte `index` of the current segment is due.
    std::chrono::nanoseconds BurstPeriod() const;
    Clock::time_point ByteDue(size_t index) const;

    bool m_pacing;
    Bursts m_bursts;
    std::deque<Transmission> m_waiting;  // by due time, equal times in arrival order
    std::optional<Transmission> m_current;
    size_t m_segment = 0;
    size_t m_offset = 0;
    Clock::time_point m_segmentStart{};
    Clock::time_point m_lineFree{};  // when the last paced byte has left the line
};

}  // namespace sim
