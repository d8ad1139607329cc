// The trace's hand-over and the records the link makes.

#include <algorithm>
#include <atomic>
#include <bitset>
#include <string>
#include <thread>

#include "link/commands.h"
#include "link/trace_hooks.h"

namespace {

void Mask(TraceRecord& record, size_t index) {
    record.bytes[index] = 0;
    record.masked.set(index);
}

// Shorter runs of a password are too common to mask everywhere, and the trace may show them.
constexpr size_t kPasswordRun = 4;

// Whether a frame's checksum held: one we sent, or one received whole.
bool Sound(TraceDirection direction, TraceVerdict verdict) {
    return direction == TraceDirection::Tx || verdict == TraceVerdict::Good ||
           verdict == TraceVerdict::WrongAddress || verdict == TraceVerdict::WrongTag ||
           verdict == TraceVerdict::UnknownCommand;
}

// A sound frame that names a command is that command's frame, not a damaged network frame, and
// its bytes are its own: only its header decides what it hides. Any other record may hold a
// password wherever damage and the search have put it.
bool SpeaksForItself(TraceDirection direction, TraceVerdict verdict, const uint8_t* bytes, size_t size) {
    if (!Sound(direction, verdict) || size <= FRAME_DATA_OFFSET) {
        return false;
    }
    return CommandByCode(bytes[FRAME_DATA_OFFSET]) != nullptr;
}

// Noise may be the tail of a network frame whose head was lost (the port opened in the middle of
// it): the password stands at a fixed distance before the frame's end byte, so those bytes are
// hidden before every end byte the noise holds. Noise that only looks like a tail loses some bytes.
void MaskBeforeEndBytes(TraceRecord& record) {
    constexpr size_t kEndOffset = FRAME_DATA_OFFSET + NET_WRITE_DATA_SIZE + 1;
    constexpr size_t kFromEnd = kEndOffset - TRACE_SECRET_BEGIN;
    constexpr size_t kPastEnd = kEndOffset - TRACE_SECRET_END;
    for (size_t end = kPastEnd + 1; end < record.size; ++end) {
        if (record.bytes[end] != FRAME_END) {
            continue;
        }
        for (size_t i = end >= kFromEnd ? end - kFromEnd : 0; i < end - kPastEnd; ++i) {
            Mask(record, i);
        }
    }
}

}  // namespace

TraceQueue::TraceQueue(size_t capacity) : m_ring(std::max<size_t>(capacity, 1)) {}

void TraceQueue::Push(const TraceRecord& record) {
    {
        std::lock_guard lock(m_mutex);
        if (m_count == m_ring.size()) {
            m_first = (m_first + 1) % m_ring.size();
            --m_count;
            ++m_dropped;
        }
        m_ring[(m_first + m_count) % m_ring.size()] = record;
        ++m_count;
    }
    m_arrived.notify_one();
}

bool TraceQueue::Pop(TraceRecord& record) {
    return WaitPop(record, std::chrono::milliseconds(0));
}

bool TraceQueue::WaitPop(TraceRecord& record, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_arrived.wait_for(lock, timeout, [this] { return m_count > 0; })) {
        return false;
    }
    record = m_ring[m_first];
    m_first = (m_first + 1) % m_ring.size();
    --m_count;
    return true;
}

uint64_t TraceQueue::Dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

void LinkTrace::SetSink(TraceQueue* sink) {
    m_sink.store(sink);
    while (m_users.load() != 0) {
        std::this_thread::yield();
    }
}

template <typename Use>
void LinkTrace::WithSink(Use use) {
    if (m_sink.load() == nullptr) {
        return;
    }
    // Counted before the second load: SetSink either sees this user or this load sees its change,
    // so a queue is never used after SetSink replaced it and returned.
    m_users.fetch_add(1);
    if (TraceQueue* sink = m_sink.load()) {
        use(*sink);
    }
    m_users.fetch_sub(1);
}

void LinkTrace::LearnPassword(const uint8_t* bytes, size_t size) {
    if (size < TRACE_SECRET_END) {
        return;
    }
    std::string value(reinterpret_cast<const char*>(bytes) + TRACE_SECRET_BEGIN,
                      TRACE_SECRET_END - TRACE_SECRET_BEGIN);
    value.erase(value.find_last_not_of('\0') + 1);
    if (value.size() < kPasswordRun || value == m_known[0]) {
        return;
    }
    std::string* kept = std::find(m_known, m_known + kKnownPasswords - 1, value);
    std::move_backward(m_known, kept, kept + 1);
    m_known[0] = std::move(value);
}

// Masks every run of kPasswordRun or more bytes that a known password holds. Decided on the
// bytes as they came, before any of them is masked.
void LinkTrace::MaskKnownPasswords(TraceRecord& record) const {
    std::bitset<TRACE_MAX_BYTES> hits;
    for (const std::string& known : m_known) {
        for (size_t from = 0; from + kPasswordRun <= known.size(); ++from) {
            const auto* run = reinterpret_cast<const uint8_t*>(known.data()) + from;
            for (size_t at = 0; at + kPasswordRun <= record.size; ++at) {
                if (std::equal(run, run + kPasswordRun, record.bytes + at)) {
                    for (size_t i = at; i < at + kPasswordRun; ++i) {
                        hits.set(i);
                    }
                }
            }
        }
    }
    for (size_t i = 0; i < record.size; ++i) {
        if (hits.test(i)) {
            Mask(record, i);
        }
    }
}

bool TraceHeaderHoldsPassword(const uint8_t* bytes, size_t size) {
    if (size <= FRAME_DATA_OFFSET || bytes[0] != FRAME_START) {
        return false;
    }
    // Any length: a reply cut short still carries the password's first bytes.
    const uint8_t code = bytes[FRAME_DATA_OFFSET];
    if (code == CMD_READ_NET || code == CMD_WRITE_NET) {
        return true;
    }
    // A network frame's length with a code no command has: the code itself was damaged, maybe
    // with more of the header than the spotter allows for.
    return bytes[FRAME_LENGTH_OFFSET] == NET_WRITE_DATA_SIZE && CommandByCode(code) == nullptr;
}

void LinkTrace::Frame(TraceDirection direction, TraceVerdict verdict, const uint8_t* bytes, size_t size,
                      const bool* secret) {
    if (m_sink.load() == nullptr) {
        return;
    }
    EndNoise();
    WithSink([&](TraceQueue& sink) {
        TraceRecord record;
        record.time = std::chrono::system_clock::now();
        record.direction = direction;
        record.verdict = verdict;
        record.port = m_name;
        record.size = static_cast<uint16_t>(std::min(size, TRACE_MAX_BYTES));
        std::copy_n(bytes, record.size, record.bytes);
        if (TraceHeaderHoldsPassword(bytes, record.size)) {
            if (Sound(direction, verdict)) {
                LearnPassword(bytes, record.size);
            }
            // A sound short frame ends its data before the password's place does; a damaged
            // frame's length byte may lie.
            const size_t end = std::min<size_t>(
                Sound(direction, verdict) ? FRAME_DATA_OFFSET + bytes[FRAME_LENGTH_OFFSET] : TRACE_SECRET_END,
                TRACE_SECRET_END);
            for (size_t i = TRACE_SECRET_BEGIN; i < std::min<size_t>(end, record.size); ++i) {
                Mask(record, i);
            }
        }
        if (!SpeaksForItself(direction, verdict, bytes, record.size)) {
            MaskKnownPasswords(record);
            for (size_t i = 0; secret != nullptr && i < record.size; ++i) {
                if (secret[i]) {
                    Mask(record, i);
                }
            }
        }
        sink.Push(record);
    });
}

void LinkTrace::NoiseByte(uint8_t byte, bool secret) {
    if (m_sink.load() == nullptr) {
        m_noiseOpen = false;
        return;
    }
    if (m_noiseOpen && m_noise.size == TRACE_MAX_BYTES) {
        EndNoise();
    }
    if (!m_noiseOpen) {
        m_noise.direction = TraceDirection::Rx;
        m_noise.verdict = TraceVerdict::Noise;
        m_noise.port = m_name;
        m_noise.size = 0;
        m_noise.masked.reset();
        m_noiseOpen = true;
    }
    m_noise.bytes[m_noise.size] = byte;
    if (secret) {
        Mask(m_noise, m_noise.size);
    }
    ++m_noise.size;
}

void LinkTrace::EndNoise() {
    if (!m_noiseOpen) {
        return;
    }
    m_noiseOpen = false;
    WithSink([this](TraceQueue& sink) {
        m_noise.time = std::chrono::system_clock::now();
        MaskKnownPasswords(m_noise);
        MaskBeforeEndBytes(m_noise);
        sink.Push(m_noise);
    });
}
