#pragma once
// Finds the received bytes that may be the router password of a network-parameter frame, damaged
// or not, so the trace can mask them wherever the frame search carries them.
//
// The trace's first rule masks by position within a candidate whose header says DATA[0] 0x10 or
// 0x11. A damaged frame escapes it: a changed command byte, a lost start byte, a wrong length, or
// a byte dropped or inserted in the header makes the search start again inside the frame, and the
// password then lands in noise and in short failed candidates. The spotter looks
// at the byte stream instead: wherever the bytes fit the head of a network-parameter frame with
// one byte changed, dropped or inserted, or with up to ten leading bytes lost, the 32 bytes at the
// password's place from that head are flagged. A byte dropped or inserted between the head and the
// password shifts the password by one, which leaves at most one of its bytes unflagged.
//
// A stretch of noise that happens to fit such a head only costs 32 masked bytes; the trace never
// shows more than it should.

#include <cstddef>
#include <cstdint>

#include "link/frame.h"

class PasswordSpotter {
public:
    // The next byte received, in line order; whether it may be a byte of a router password.
    bool Take(uint8_t byte);

private:
    // The head this spotter recognises, 12 bytes: 68, the address (any), 68, the control byte
    // (any), L = 180, the command code 0x10 or 0x11, the tag 0xEB.
    static constexpr size_t kHeadSize = FRAME_DATA_OFFSET + 2;
    // Bytes a head is judged over: one more than the head, for a byte inserted into it.
    static constexpr size_t kWindow = kHeadSize + 1;
    // Stream positions ahead of the newest byte that may be flagged: a password ends less than a
    // frame's length after the head that flags it.
    static constexpr size_t kAhead = 256;

    // Where the frame began whose head the window holds, as an offset back from the window's
    // oldest byte (0 .. 10), or -1 when it holds none.
    int HeadBack() const;

    uint8_t m_window[kWindow] = {};  // the newest bytes, oldest first
    uint64_t m_position = 0;         // stream position of the next byte
    bool m_flagged[kAhead] = {};     // by stream position modulo kAhead
};
