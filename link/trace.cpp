// The trace's hand-over and the records the link makes.

#include <algorithm>
#include <atomic>
#include <thread>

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
    return size > FRAME_DATA_OFFSET && bytes[0] == FRAME_START && bytes[FRAME_LENGTH_OFFSET] == 180 &&
           (bytes[FRAME_DATA_OFFSET] == CMD_READ_NET || bytes[FRAME_DATA_OFFSET] == CMD_WRITE_NET);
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
            for (size_t i = TRACE_SECRET_BEGIN; i < std::min<size_t>(TRACE_SECRET_END, record.size); ++i) {
                Mask(record, i);
            }
        }
        for (size_t i = 0; secret != nullptr && i < record.size; ++i) {
            if (secret[i]) {
                Mask(record, i);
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

void TraceEndNoise() {
    if (!g_noiseOpen) {
        return;
    }
    g_noiseOpen = false;
    WithSink([](TraceQueue& sink) {
        g_noise.time = std::chrono::system_clock::now();
        sink.Push(g_noise);
    });
}

bool TraceNoiseOpen() {
    return g_noiseOpen;
}
