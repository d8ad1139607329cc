// The trace's hand-over and the records the link makes.

#include <algorithm>
#include <atomic>
#include <bitset>
#include <string>
#include <thread>

#include "link/commands.h"
#include "link/trace.h"
#include "link/trace_hooks.h"

namespace {

std::atomic<TraceQueue*> g_sink{nullptr};
// Record makers inside a use of the sink; SetTraceSink waits for them to leave.
std::atomic<int> g_users{0};

// The noise record being gathered; the worker's alone.
TraceRecord g_noise;
bool g_noiseOpen = false;

template <typename Use>
void WithSink(Use use) {
    if (g_sink.load() == nullptr) {
        return;
    }
    // Counted before the second load: SetTraceSink either sees this user or this load sees its
    // change, so a queue is never used after SetTraceSink replaced it and returned.
    g_users.fetch_add(1);
    if (TraceQueue* sink = g_sink.load()) {
        use(*sink);
    }
    g_users.fetch_sub(1);
}

void Mask(TraceRecord& record, size_t index) {
    record.bytes[index] = 0;
    record.masked.set(index);
}

// Router passwords this process sent or received in a sound frame, newest first, without their
// zero padding. A password that comes back damaged beyond what the position rules catch (its
// frame's whole head lost, say) is still found by its value. The worker's alone.
constexpr size_t kKnownPasswords = 4;
// Shorter runs of a password are too common to mask everywhere, and the trace may show them.
constexpr size_t kPasswordRun = 4;
std::string g_known[kKnownPasswords];

void LearnPassword(const uint8_t* bytes, size_t size) {
    if (size < TRACE_SECRET_END) {
        return;
    }
    std::string value(reinterpret_cast<const char*>(bytes) + TRACE_SECRET_BEGIN,
                      TRACE_SECRET_END - TRACE_SECRET_BEGIN);
    value.erase(value.find_last_not_of('\0') + 1);
    if (value.size() < kPasswordRun || value == g_known[0]) {
        return;
    }
    std::string* kept = std::find(g_known, g_known + kKnownPasswords - 1, value);
    std::move_backward(g_known, kept, kept + 1);
    g_known[0] = std::move(value);
}

// Masks every run of kPasswordRun or more bytes that a known password holds. Decided on the
// bytes as they came, before any of them is masked.
void MaskKnownPasswords(TraceRecord& record) {
    std::bitset<TRACE_MAX_BYTES> hits;
    for (const std::string& known : g_known) {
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
    switch (bytes[FRAME_DATA_OFFSET]) {
        case CMD_CONNECT:
        case CMD_READ_RUN:
        case CMD_WRITE_RUN:
        case CMD_READ_NET:
        case CMD_WRITE_NET:
        case CMD_WORK_MODE:
        case CMD_0F:
            return true;
        default:
            return false;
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

void SetTraceSink(TraceQueue* sink) {
    g_sink.store(sink);
    while (g_users.load() != 0) {
        std::this_thread::yield();
    }
}

TraceQueue* TraceSink() {
    return g_sink.load();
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

void TraceFrame(TraceDirection direction, TraceVerdict verdict, const uint8_t* bytes, size_t size,
                const bool* secret) {
    if (g_sink.load() == nullptr) {
        return;
    }
    TraceEndNoise();
    WithSink([&](TraceQueue& sink) {
        TraceRecord record;
        record.time = std::chrono::system_clock::now();
        record.direction = direction;
        record.verdict = verdict;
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

void TraceNoiseByte(uint8_t byte, bool secret) {
    if (g_sink.load() == nullptr) {
        g_noiseOpen = false;
        return;
    }
    if (g_noiseOpen && g_noise.size == TRACE_MAX_BYTES) {
        TraceEndNoise();
    }
    if (!g_noiseOpen) {
        g_noise.direction = TraceDirection::Rx;
        g_noise.verdict = TraceVerdict::Noise;
        g_noise.size = 0;
        g_noise.masked.reset();
        g_noiseOpen = true;
    }
    g_noise.bytes[g_noise.size] = byte;
    if (secret) {
        Mask(g_noise, g_noise.size);
    }
    ++g_noise.size;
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

void TraceEndNoise() {
    if (!g_noiseOpen) {
        return;
    }
    g_noiseOpen = false;
    WithSink([](TraceQueue& sink) {
        g_noise.time = std::chrono::system_clock::now();
        MaskKnownPasswords(g_noise);
        MaskBeforeEndBytes(g_noise);
        sink.Push(g_noise);
    });
}

bool TraceNoiseOpen() {
    return g_noiseOpen;
}
