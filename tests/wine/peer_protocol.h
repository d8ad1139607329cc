#pragma once
// The line protocol between a Windows test program (the console's side of the line) and
// qv-pty-peer (the far end). Commands are text lines ending in '\n'; replies are text lines too,
// except for the raw bytes that echo, send, drip and later produce.
//
//   ping          -> "pong"
//   echo N        the next N bytes come back once all have arrived
//   send N        N bytes of PatternByte(0..N-1) at once
//   drip N MS     the same N bytes, one every MS milliseconds
//   later N MS    the same N bytes at once, MS milliseconds from now
//   line          -> "line speed=S csize=C parenb=P cstopb=B raw=R" (the line's settings as the
//                 Linux side sees them; raw=1 when nothing translates or echoes bytes)
//   hold MS       reads nothing for MS milliseconds, then drops everything up to a "sync" line
//                 -> "synced N", N the bytes dropped before it
// Anything else -> "error <the line>".

#include <cstddef>
#include <cstdint>

namespace peer_protocol {

inline uint8_t PatternByte(size_t i) {
    return static_cast<uint8_t>(i * 37 + 11);
}

}  // namespace peer_protocol
