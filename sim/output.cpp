/*
 * Runs the reply queue declared alongside it. Add keeps waiting transmissions sorted by due time.
 * The owner's loop calls Pump over and over: each call starts the earliest transmission that is
 * due, writes as many of its bytes as pacing allows, and returns when to call again. m_lineFree
 * carries over from one transmission to the next, so a reply never starts before the last paced
 * byte of the one before has left the line.
 */
#include "sim/output.h"

#include <algorithm>

namespace sim {

namespace {

// How soon to try again when the line took fewer bytes than offered.
constexpr std::chrono::milliseconds kRetry{2};

}  // namespace

// With size 8 and a 500 us gap: 8 x 2,083,333 ns + 500 us, about 17.17 ms. With size 1 and no gap
// it is one byte time.
std::chrono::nanoseconds OutputQueue::BurstPeriod() const {
    return static_cast<long long>(m_bursts.size) * kByteTime + m_bursts.gap;
}

// Every byte of a burst shares one due time. With size 8, byte 10 is in burst 1, so it is due one
// period after the segment start.
Clock::time_point OutputQueue::ByteDue(size_t index) const {
    return m_segmentStart + static_cast<long long>(index / m_bursts.size) * BurstPeriod();
}

void OutputQueue::Add(Transmission transmission) {
    if (transmission.segments.empty()) {
        return;
    }
    // upper_bound places the new transmission after any with an equal due time, which keeps
    // arrival order among ties.
    auto at = std::upper_bound(m_waiting.begin(), m_waiting.end(), transmission.due,
                               [](Clock::time_point due, const Transmission& t) { return due < t.due; });
    m_waiting.insert(at, std::move(transmission));
}

OutputQueue::Next OutputQueue::Pump(Clock::time_point now, const WriteFn& write, const StartFn& onStart) {
    for (;;) {
        if (!m_current) {
            if (m_waiting.empty()) {
                return {};
            }
            if (m_waiting.front().due > now) {
                return {false, m_waiting.front().due};
            }
            m_current = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_segment = 0;
            m_offset = 0;
            // Waits until both now and the end of the previous line use, then adds the first
            // segment's silence.
            m_segmentStart = std::max(now, m_lineFree) + m_current->segments.front().gap;
            onStart(*m_current);
        }
        const std::vector<uint8_t>& bytes = m_current->segments[m_segment].bytes;
        if (now < m_segmentStart) {
            return {false, m_segmentStart};
        }
        size_t allowed = bytes.size();
        if (m_pacing) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_segmentStart);
            // Counts the bursts begun so far, plus the current one. With size 1 and 5 ms elapsed,
            // 5 / 2.083 gives 2, plus 1 makes 3 bytes allowed. Bytes that fell behind go out
            // together.
            allowed = std::min<size_t>(bytes.size(),
                                       (static_cast<size_t>(elapsed / BurstPeriod()) + 1) * m_bursts.size);
        }
        if (allowed > m_offset) {
            // A return of 0 leaves the offset where it was, so the same bytes are offered again
            // after kRetry.
            const long n = write(bytes.data() + m_offset, allowed - m_offset);
            if (n < 0) {
                return {true, std::nullopt};
            }
            m_offset += static_cast<size_t>(n);
            if (m_offset < allowed) {
                return {false, now + kRetry};
            }
        }
        if (m_offset < bytes.size()) {
            return {false, ByteDue(m_offset)};
        }
        // The line is free a byte time after its last byte was handed over.
        const Clock::time_point segmentEnd =
            m_pacing && !bytes.empty() ? ByteDue(bytes.size() - 1) + kByteTime : now;
        m_lineFree = segmentEnd;
        m_offset = 0;
        if (++m_segment == m_current->segments.size()) {
            m_current.reset();
            // Moves straight on to the next waiting transmission in the same call, in case it is
            // already due.
            continue;
        }
        m_segmentStart = std::max(now, segmentEnd) + m_current->segments[m_segment].gap;
    }
}

}  // namespace sim
