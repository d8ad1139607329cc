#pragma once
// How a Link makes its trace records, on its worker thread only. While no sink is installed each
// call costs one atomic load.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/trace.h"

class LinkTrace {
public:
    // Installs the queue records go to; nullptr turns the trace off. Returns once no record maker
    // uses the queue installed before, so the caller may then destroy that one.
    void SetSink(TraceQueue* sink);
    TraceQueue* Sink() const { return m_sink.load(); }
    // Put into every record from now on (the port); set before the worker starts.
    void SetName(const std::string& name) { m_name = name; }

    // A frame, or the first size bytes of a failed candidate. secret, when given, marks bytes to
    // mask besides those the header calls for (bytes carried over from a failed network-parameter
    // frame). Closes an open noise record first.
    void Frame(TraceDirection direction, TraceVerdict verdict, const uint8_t* bytes, size_t size,
               const bool* secret = nullptr);
    // A byte dropped while hunting for a frame start.
    void NoiseByte(uint8_t byte, bool secret);
    // Closes the open noise record, if any.
    void EndNoise();
    bool NoiseOpen() const { return m_noiseOpen; }

private:
    template <typename Use>
    void WithSink(Use use);
    void LearnPassword(const uint8_t* bytes, size_t size);
    void MaskKnownPasswords(TraceRecord& record) const;

    // Router passwords this link sent or received in a sound frame, newest first, without their
    // zero padding. A password that comes back damaged beyond what the position rules catch (its
    // frame's whole head lost, say) is still found by its value.
    static constexpr size_t kKnownPasswords = 4;

    std::atomic<TraceQueue*> m_sink{nullptr};
    // Record makers inside a use of the sink; SetSink waits for them to leave.
    std::atomic<int> m_users{0};
    std::string m_name;
    // The noise record being gathered.
    TraceRecord m_noise;
    bool m_noiseOpen = false;
    std::string m_known[kKnownPasswords];
};

// Whether bytes (size of them, from a frame start) carry a network-parameter header, DATA[0] 0x10
// or 0x11, whose password bytes are masked. L = 180 is the whole frame; any other L is a damaged or
// short one, which may still hold the password's first bytes. L = 180 with a code that names no
// command counts too: a network frame whose code was damaged.
bool TraceHeaderHoldsPassword(const uint8_t* bytes, size_t size);
