// The receive side of the link engine: reads bytes stage by stage and assembles them into frames.
//
// A line carries noise: power-up garbage, a terminal's boot messages, half a frame after a cable
// is plugged in. A 0x68 in it starts a false candidate, so a failed candidate is not thrown away
// whole: its bytes are searched again from the one after its start for the next 0x68, and a good
// reply that the false candidate had taken in is still found.

#include <algorithm>
#include <cstring>

#include "link/link_engine.h"
#include "serial/serial_port.h"

namespace {

constexpr auto kStall = std::chrono::milliseconds(LINK_STALL_MS);

TraceVerdict VerdictOf(bool badChecksum) {
    return badChecksum ? TraceVerdict::BadChecksum : TraceVerdict::BadEnd;
}

}  // namespace

Link::FrameCheck Link::CheckFrame(const uint8_t* frame) const {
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

// Whether a frame may start at offset at of the held bytes. Skipping the places where none can
// changes no outcome (their checks would fail) and keeps a failed frame in one trace record,
// though every frame has a 0x68 at offset 7. A 0x68 qualifies if offset 7 from it is 0x68 too or
// not yet held; after silence (final) nothing more comes, so its whole frame must be held.
bool Link::MayStart(size_t at, size_t held, bool final) const {
    const uint8_t* b = m_state.rxBuffer;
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
size_t Link::DropFailedCandidate(TraceVerdict verdict, size_t held) {
    const bool final = verdict == TraceVerdict::Incomplete;
    const LinkState& s = m_state;
    if (TraceHeaderHoldsPassword(s.rxBuffer, s.rxCount)) {
        std::fill(m_secret + std::min<size_t>(TRACE_SECRET_BEGIN, s.rxCount),
                  m_secret + std::min<size_t>(TRACE_SECRET_END, s.rxCount), true);
    }
    size_t size = 1;
    while (size < s.rxCount && !MayStart(size, held, final)) {
        ++size;
    }
    m_trace.Frame(TraceDirection::Rx, verdict, s.rxBuffer, size, m_secret);
    return size;
}

// Drops the first count of the held bytes; the rest move to the front and the stages start over.
// Returns how many bytes are still held.
size_t Link::Discard(size_t count, size_t held) {
    std::memmove(m_state.rxBuffer, m_state.rxBuffer + count, held - count);
    std::memmove(m_secret, m_secret + count, held - count);
    ResetAssembler();
    return held - count;
}

// The current stage is complete; held bytes in all. Returns 0 when the next stage begins, else
// the number of bytes finished with.
size_t Link::FinishStage(size_t held) {
    LinkState& s = m_state;
    if (s.rxCount == 1) {
        if (s.rxBuffer[0] == FRAME_START) {
            m_trace.EndNoise();
            s.rxExpected = FRAME_HEADER_SIZE - 1;
            return 0;
        }
        m_trace.NoiseByte(s.rxBuffer[0], m_secret[0]);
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
        case FrameCheck::Good: {
            const FrameJudgement judgement = JudgeFrame(s.rxBuffer, s.rxCount, s.pendingCode.load());
            // Reported before it is handled: a result box may keep the worker for minutes.
            m_trace.Frame(TraceDirection::Rx, judgement.verdict, s.rxBuffer, s.rxCount, m_secret);
            if (LinkObserver* observer = Observer()) {
                observer->OnFrame(s.rxBuffer, s.rxCount, judgement);
            }
            DispatchReply(judgement);
            return s.rxCount;
        }
        case FrameCheck::WrongAddress:
            // A well-formed frame for another address: nothing in it to search.
            m_trace.Frame(TraceDirection::Rx, TraceVerdict::WrongAddress, s.rxBuffer, s.rxCount, m_secret);
            return s.rxCount;
        default:
            return DropFailedCandidate(VerdictOf(check == FrameCheck::BadChecksum), held);
    }
}

// Runs the stages over the bytes held from rxBuffer[0] on, rxCount of which are already in the
// current stage. Only the bytes a failed candidate leaves behind can fill more than one stage.
void Link::RunStages(size_t held) {
    LinkState& s = m_state;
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

void Link::ResetAssembler() {
    m_state.rxPos = m_state.rxBuffer;
    m_state.rxCount = 0;
    m_state.rxExpected = 1;
}

uint32_t Link::ReceiveStep(CSerialPort* port) {
    // Asking for no more than the stage still needs keeps every stage check on a stage boundary.
    uint32_t n = port->Read(m_state.rxPos, m_state.rxExpected);
    if (n == 0) {
        GiveUpStalledFrame(LinkClock::now());
        return 0;
    }
    AssembleReceived(static_cast<uint16_t>(n), LinkClock::now());
    return n;
}

void Link::AssembleReceived(uint16_t count, LinkClock::time_point now) {
    m_state.rxLastByteAt = now;
    for (size_t i = m_state.rxCount; i < m_state.rxCount + size_t{count}; ++i) {
        m_secret[i] = m_spotter.Take(m_state.rxBuffer[i]);
    }
    RunStages(m_state.rxCount + size_t{count});
}

void Link::FeedAssembler(const uint8_t* bytes, size_t size, LinkClock::time_point now) {
    while (size > 0) {
        size_t take = std::min<size_t>(size, m_state.rxExpected);
        std::memcpy(m_state.rxPos, bytes, take);
        AssembleReceived(static_cast<uint16_t>(take), now);
        bytes += take;
        size -= take;
    }
}

bool Link::GiveUpStalledFrame(LinkClock::time_point now) {
    LinkState& s = m_state;
    bool gaveUp = false;
    // What is left after a search arrived no later than the candidate, so it may stall at once too.
    while (s.rxCount > 0 && now - s.rxLastByteAt > kStall) {
        RunStages(Discard(DropFailedCandidate(TraceVerdict::Incomplete, s.rxCount), s.rxCount));
        gaveUp = true;
    }
    // The line went quiet: the noise so far is one record.
    if (now - s.rxLastByteAt > kStall) {
        m_trace.EndNoise();
    }
    return gaveUp;
}

std::optional<LinkClock::time_point> Link::AssemblerDeadline() const {
    if (m_state.rxCount == 0 && !m_trace.NoiseOpen()) {
        return std::nullopt;
    }
    // "More than" the stall time: the first tick past it.
    return m_state.rxLastByteAt + kStall + LinkClock::duration(1);
}
