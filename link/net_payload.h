#pragma once
// Where the parameter payloads sit, for the codecs in params/ and for the trace, which must find
// the router password in a frame without knowing the codecs.

#include <cstddef>

#include "link/frame.h"

// A parameter payload follows the command code and the tag: DATA[2] on, in the read replies and
// in the write requests alike.
inline constexpr size_t WRITE_PAYLOAD_OFFSET = 2;

// The router password in the network payload (CMD_READ_NET reply, CMD_WRITE_NET request).
inline constexpr size_t NET_PASSWORD_OFFSET = 133;
inline constexpr size_t NET_PASSWORD_WIDTH = 32;

// The password's place in a whole network-parameter frame.
inline constexpr size_t FRAME_PASSWORD_BEGIN = FRAME_DATA_OFFSET + WRITE_PAYLOAD_OFFSET + NET_PASSWORD_OFFSET;
inline constexpr size_t FRAME_PASSWORD_END = FRAME_PASSWORD_BEGIN + NET_PASSWORD_WIDTH;
