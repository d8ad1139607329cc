// The spotter's head match: the head of a network-parameter frame, allowing for one damage.

#include "link/password_spotter.h"

#include <algorithm>

#include "link/net_payload.h"

namespace {

constexpr uint8_t kNetLength = NET_WRITE_DATA_SIZE;
static_assert(NET_WRITE_DATA_SIZE == 2 + NET_PAYLOAD_SIZE, "both network frames carry L = 180");

// Whether a byte may stand at offset `at` of a network-parameter frame's head.
bool Accepts(size_t at, uint8_t byte) {
    if (at == 0 || at == FRAME_START2_OFFSET) {
        return byte == FRAME_START;
    }
    if (at == FRAME_LENGTH_OFFSET) {
        return byte == kNetLength;
    }
    if (at == FRAME_DATA_OFFSET) {
        return byte == CMD_READ_NET || byte == CMD_WRITE_NET;
    }
    if (at == FRAME_DATA_OFFSET + 1) {
        return byte == DATA_TAG;
    }
    return true;  // the address and the control byte may be anything
}

// Whether bytes[0..count) fit the head from offset `from` on.
bool Fits(const uint8_t* bytes, size_t from, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!Accepts(from + i, bytes[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

int PasswordSpotter::HeadBack() const {
    const uint8_t* w = m_window;
    // Every match below keeps the command code or the tag near its place; most windows have
    // neither and are done with here.
    const bool hasTag = std::find(w, w + kWindow, DATA_TAG) != w + kWindow;
    const bool hasCode = std::any_of(w + FRAME_LENGTH_OFFSET - 1, w + FRAME_DATA_OFFSET + 2,
                                     [](uint8_t b) { return b == CMD_READ_NET || b == CMD_WRITE_NET; });
    if (!hasTag && !hasCode) {
        return -1;
    }
    size_t misfits = 0;
    for (size_t i = 0; i < kHeadSize; ++i) {
        misfits += Accepts(i, w[i]) ? 0 : 1;
    }
    if (misfits <= 1) {
        return 0;  // whole, or one byte changed
    }
    for (size_t i = 1; i < kHeadSize; ++i) {
        // Head byte i dropped, or an extra byte before head byte i.
        if (Fits(w, 0, i) && (Fits(w + i, i + 1, kHeadSize - i - 1) || Fits(w + i + 1, i, kHeadSize - i))) {
            return 0;
        }
    }
    // The frame's first bytes lost: the window begins inside the head. At least the command code
    // and the tag must be left to tell it from chance.
    for (size_t lost = 1; lost <= FRAME_DATA_OFFSET; ++lost) {
        if (Fits(w, lost, kHeadSize - lost)) {
            return static_cast<int>(lost);
        }
    }
    return -1;
}

bool PasswordSpotter::Take(uint8_t byte) {
    std::copy(m_window + 1, m_window + kWindow, m_window);
    m_window[kWindow - 1] = byte;
    const uint64_t now = m_position++;
    if (int back = HeadBack(); back >= 0) {
        // Early in the stream the frame may have begun before its first byte; its password still
        // lies ahead of this byte.
        const auto origin = static_cast<int64_t>(now + 1) - static_cast<int64_t>(kWindow) - back;
        for (int64_t at = origin + FRAME_PASSWORD_BEGIN;
             at < origin + static_cast<int64_t>(FRAME_PASSWORD_END); ++at) {
            m_flagged[static_cast<uint64_t>(at) % kAhead] = true;
        }
    }
    const bool flagged = m_flagged[now % kAhead];
    m_flagged[now % kAhead] = false;
    return flagged;
}
