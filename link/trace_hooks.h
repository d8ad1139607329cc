#pragma once
// How the link engine makes trace records, on the worker thread only. While no sink is installed
// each call costs one atomic load.

#include <cstddef>
#include <cstdint>

#include "link/trace.h"

// A frame, or the first size bytes of a failed candidate. secret, when given, marks bytes to mask
// besides those the header calls for (bytes carried over from a failed network-parameter frame).
// Closes an open noise record first.
void TraceFrame(TraceDirection direction, TraceVerdict verdict, const uint8_t* bytes, size_t size,
                const bool* secret = nullptr);
// A byte dropped while hunting for a frame start.
void TraceNoiseByte(uint8_t byte, bool secret);
// Closes the open noise record, if any.
void TraceEndNoise();
bool TraceNoiseOpen();

// Whether bytes (size of them, from a frame start) carry a network-parameter header, DATA[0] 0x10
// or 0x11, whose password bytes are masked. L = 180 is the whole frame; any other L is a damaged or
// short one, which may still hold the password's first bytes. L = 180 with a code that names no
// command counts too: a network frame whose code was damaged.
bool TraceHeaderHoldsPassword(const uint8_t* bytes, size_t size);
