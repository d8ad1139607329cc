// The receive side of the link engine: reads bytes stage by stage and assembles them into frames.
//
// A line carries noise: power-up garbage, a terminal's boot messages, half a frame after a cable
// is plugged in. A 0x68 in it starts a false candidate, so a failed candidate is not thrown away
// whole: its bytes are searched again from the one after its start for the next 0x68, and a good
// reply that the false candidate had taken in is still found.

#include <algorithm>
#include <cstring>

#include "link/link_engine.h"
#include "link/password_spotter.h"
#include "link/reply.h"
#include "link/trace_hooks.h"
#include "serial/serial_port.h"

namespace {

constexpr auto kStall = std::chrono::milliseconds(LINK_STALL_MS);

// Held bytes that may be a router password: those the spotter flagged as they arrived, and those
// at the password's place in a failed network-parameter candidate. The trace masks them wherever
// the search carries them. They move with rxBuffer.
bool g_secret[FRAME_MAX_SIZE];
PasswordSpotter g_spotter;

enum class FrameCheck { Good, BadChecksum, BadEnd, WrongAddress };

FrameCheck CheckFrame(const uint8_t* frame) {
    size_t length = frame[FRAME_LENGTH_OFFSET];
    size_t checksumAt = FRAME_DATA_OFFSET + length;
    if (Checksum8(frame, static_cast<uint16_t>(checksumAt)) != frame[checksumAt]) {
        return FrameCheck::BadChecksum;
    }
    if (frame[checksumAt + 1] != FRAME_END) {
        return FrameCheck::BadEnd;
    }
    const uint8_t* address = frame + FRAME_ADDRESS_OFFSET;
    bool ours = std::all_of(address, address + FRAME_ADDRESS_SIZE,
                            [](uint8_t byte) { return byte == FRAME_ADDRESS_BYTE; });
    return ours ? FrameCheck::Good : FrameCheck::WrongAddress;
}

TraceVerdict VerdictOf(FrameCheck check) {
    return check == FrameCheck::BadChecksum ? TraceVerdict::BadChecksum : TraceVerdict::BadEnd;
}

// Whether a frame may start at offset at of the held bytes. Skipping the places where none can
// changes no outcome (their checks would fail) and keeps a failed frame in one trace record,
// though every frame has a 0x68 at offset 7. A 0x68 qualifies if offset 7 from it is 0x68 too or
// not yet held; after silence (final) nothing more comes, so its whole frame must be held.
bool MayStart(size_t at, size_t held, bool final) {
    const uint8_t* b = g_linkState.rxBuffer;
    if (b[at] != FRAME_START) {
        return false;
    }
    if (at + FRAME_START2_OFFSET >= held) {
        return !final;
    }
    if (b[at + FRAME_START2_OFFSET] != FRAME_START) {
        return false;
    }
    return !final ||
           (at + FRAME_LENGTH_OFFSET < held && at + b[at + FRAME_LENGTH_OFFSET] + FRAME_OVERHEAD <= held);
}

// The candidate in rxBuffer failed: reports it and returns how many of its bytes go, those before
// the next place after its start where a frame may start, or all of them. The rest are searched
// again and reported in later records.
size_t DropFailedCandidate(TraceVerdict verdict, size_t held) {
    const bool final = verdict == TraceVerdict::Incomplete;
    const LinkState& s = g_linkState;
    if (TraceHeaderHoldsPassword(s.rxBuffer, s.rxCount)) {
        std::fill(g_secret + std::min<size_t>(TRACE_SECRET_BEGIN, s.rxCount),
                  g_secret + std::min<size_t>(TRACE_SECRET_END, s.rxCount), true);
    }
    size_t size = 1;
    while (size < s.rxCount && !MayStart(size, held, final)) {
        ++size;
    }
    TraceFrame(TraceDirection::Rx, verdict, s.rxBuffer, size, g_secret);
    return size;
}

// Drops the first count of the held bytes; the rest move to the front and the stages start over.
// Returns how many bytes are still held.
size_t Discard(size_t count, size_t held) {
    std::memmove(g_linkState.rxBuffer, g_linkState.rxBuffer + count, held - count);
    std::memmove(g_secret, g_secret + count, held - count);
    ResetAssembler();
    return held - count;
}

// The current stage is complete; held bytes in all. Returns 0 when the next stage begins, else
// the number of bytes finished with.
size_t FinishStage(size_t held) {
    LinkState& s = g_linkState;
    if (s.rxCount == 1) {
        if (s.rxBuffer[0] == FRAME_START) {
            TraceEndNoise();
            s.rxExpected = FRAME_HEADER_SIZE - 1;
            return 0;
        }
        TraceNoiseByte(s.rxBuffer[0], g_secret[0]);
        return 1;
    }
    if (s.rxCount == FRAME_HEADER_SIZE) {
        // The address is checked only once the whole frame is in.
        if (s.rxBuffer[FRAME_START2_OFFSET] == FRAME_START) {
            s.rxExpected = static_cast<uint16_t>(s.rxBuffer[FRAME_LENGTH_OFFSET] + 2);
            return 0;
        }
        return DropFailedCandidate(TraceVerdict::BadSecondStart, held);
    }
    switch (FrameCheck check = CheckFrame(s.rxBuffer)) {
        case FrameCheck::Good:
            // Reported before it is handled: a result box may keep the worker for minutes.
            TraceFrame(TraceDirection::Rx, ReplyVerdict(s), s.rxBuffer, s.rxCount, g_secret);
            if (g_linkPeers.dispatch != nullptr) {
                g_linkPeers.dispatch(s);
            }
            return s.rxCount;
        case FrameCheck::WrongAddress:
            // A well-formed frame for another address: nothing in it to search.
            TraceFrame(TraceDirection::Rx, TraceVerdict::WrongAddress, s.rxBuffer, s.rxCount, g_secret);
            return s.rxCount;
        default:
            return DropFailedCandidate(VerdictOf(check), held);
    }
}

// Runs the stages over the bytes held from rxBuffer[0] on, rxCount of which are already in the
// current stage. Only the bytes a failed candidate leaves behind can fill more than one stage.
void RunStages(size_t held) {
    LinkState& s = g_linkState;
    while (s.rxCount < held) {
        auto take = static_cast<uint16_t>(std::min<size_t>(held - s.rxCount, s.rxExpected));
        s.rxCount = static_cast<uint16_t>(s.rxCount + take);
        s.rxPos += take;
        s.rxExpected = static_cast<uint16_t>(s.rxExpected - take);
        if (s.rxExpected > 0) {
            return;  // the stage checks wait for the rest of the stage
        }
        if (size_t done = FinishStage(held); done > 0) {
            held = Discard(done, held);
        }
    }
}

}  // namespace

void ResetAssembler() {
    g_linkState.rxPos = g_linkState.rxBuffer;
    g_linkState.rxCount = 0;
    g_linkState.rxExpected = 1;
}

uint32_t ReceiveStep(CSerialPort* port) {
    // Asking for no more than the stage still needs keeps every stage check on a stage boundary.
    uint32_t n = port->Read(g_linkState.rxPos, g_linkState.rxExpected);
    if (n == 0) {
        GiveUpStalledFrame(LinkClock::now());
        return 0;
    }
    AssembleReceived(static_cast<uint16_t>(n), LinkClock::now());
    return n;
}

void AssembleReceived(uint16_t count, LinkClock::time_point now) {
    g_linkState.rxLastByteAt = now;
    for (size_t i = g_linkState.rxCount; i < g_linkState.rxCount + size_t{count}; ++i) {
        g_secret[i] = g_spotter.Take(g_linkState.rxBuffer[i]);
    }
    RunStages(g_linkState.rxCount + size_t{count});
}

void FeedAssembler(const uint8_t* bytes, size_t size, LinkClock::time_point now) {
    while (size > 0) {
        size_t take = std::min<size_t>(size, g_linkState.rxExpected);
        std::memcpy(g_linkState.rxPos, bytes, take);
        AssembleReceived(static_cast<uint16_t>(take), now);
        bytes += take;
        size -= take;
    }
}

bool GiveUpStalledFrame(LinkClock::time_point now) {
    LinkState& s = g_linkState;
    bool gaveUp = false;
    // What is left after a search arrived no later than the candidate, so it may stall at once too.
    while (s.rxCount > 0 && now - s.rxLastByteAt > kStall) {
        RunStages(Discard(DropFailedCandidate(TraceVerdict::Incomplete, s.rxCount), s.rxCount));
        gaveUp = true;
    }
    // The line went quiet: the noise so far is one record.
    if (now - s.rxLastByteAt > kStall) {
        TraceEndNoise();
    }
    return gaveUp;
}

std::optional<LinkClock::time_point> AssemblerDeadline() {
    if (g_linkState.rxCount == 0 && !TraceNoiseOpen()) {
        return std::nullopt;
    }
    // "More than" the stall time: the first tick past it.
    return g_linkState.rxLastByteAt + kStall + LinkClock::duration(1);
}
