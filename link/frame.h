#pragma once
// The terminal protocol's frame, the same in both directions:
//
//   offset 0   1..6        7    8        9   10 .. 9+L   10+L  11+L
//          68  88 x 6      68   control  L   DATA[L]     CS    16
//
// DATA[0] is the command code, DATA[1] the tag 0xEB, DATA[2] on the command's payload.
// Multi-byte payload values travel least significant byte first.

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t FRAME_START = 0x68;
inline constexpr uint8_t FRAME_END = 0x16;
inline constexpr uint8_t CTRL_REQUEST = 0x20;
inline constexpr uint8_t DATA_TAG = 0xEB;
inline constexpr uint8_t FRAME_ADDRESS_BYTE = 0x88;

inline constexpr size_t FRAME_ADDRESS_OFFSET = 1;
inline constexpr size_t FRAME_ADDRESS_SIZE = 6;
inline constexpr size_t FRAME_START2_OFFSET = 7;
inline constexpr size_t FRAME_CONTROL_OFFSET = 8;
inline constexpr size_t FRAME_LENGTH_OFFSET = 9;
inline constexpr size_t FRAME_DATA_OFFSET = 10;
inline constexpr size_t FRAME_HEADER_SIZE = 10;
inline constexpr size_t FRAME_OVERHEAD = 12;  // a frame is L + 12 bytes
inline constexpr size_t FRAME_MAX_SIZE = 255 + FRAME_OVERHEAD;

// Command codes (DATA[0]).
inline constexpr uint8_t CMD_WORK_MODE = 0x01;
inline constexpr uint8_t CMD_READ_RUN = 0x02;
inline constexpr uint8_t CMD_WRITE_RUN = 0x03;
inline constexpr uint8_t CMD_CONNECT = 0x0D;
inline constexpr uint8_t CMD_0F = 0x0F;
inline constexpr uint8_t CMD_READ_NET = 0x10;
inline constexpr uint8_t CMD_WRITE_NET = 0x11;

// The terminal's mode, the second data byte of its connect reply (after the ready byte); any other
// value is an abnormal mode.
inline constexpr uint8_t MODE_WORK = 0;
inline constexpr uint8_t MODE_CONFIG = 1;

// Request bits, set by the window thread and taken one at a time by the worker.
inline constexpr uint32_t REQ_CONNECT = 0x01;
inline constexpr uint32_t REQ_READ_RUN = 0x02;
inline constexpr uint32_t REQ_WRITE_RUN = 0x04;
inline constexpr uint32_t REQ_0F = 0x08;
inline constexpr uint32_t REQ_WORK_MODE = 0x10;
inline constexpr uint32_t REQ_READ_NET = 0x20;
inline constexpr uint32_t REQ_WRITE_NET = 0x40;

// Pending codes: which reply is awaited. Not the command codes.
inline constexpr uint32_t PEND_NONE = 0;
inline constexpr uint32_t PEND_CONNECT = 1;
inline constexpr uint32_t PEND_READ_RUN = 2;
inline constexpr uint32_t PEND_WRITE_RUN = 3;
inline constexpr uint32_t PEND_WRITE_NET = 4;
inline constexpr uint32_t PEND_READ_NET = 5;
inline constexpr uint32_t PEND_0F = 15;

// Payload and data-field sizes of the parameter commands.
inline constexpr size_t RUN_PAYLOAD_SIZE = 34;      // CMD_READ_RUN reply, DATA[2] on
inline constexpr size_t RUN_WRITE_DATA_SIZE = 56;   // CMD_WRITE_RUN request DATA
inline constexpr size_t NET_PAYLOAD_SIZE = 178;     // CMD_READ_NET reply, DATA[2] on
inline constexpr size_t NET_WRITE_DATA_SIZE = 180;  // CMD_WRITE_NET request DATA

// 8-bit sum, carry dropped. The fixed bytes 0..7 of a frame add up to 0x400, so summing from
// offset 0 (receiver) or from offset 8 (sender) gives the same checksum.
uint8_t Checksum8(const uint8_t* bytes, uint16_t count);

// Fills offsets 0..9 of a request (L left 0, written later); returns 10.
size_t WriteRequestHeader(uint8_t* frame);

// Data writers: fill DATA from its first byte, return the number of DATA bytes written.
size_t Write0FData(uint8_t* data);        // 0F EB 00
size_t WriteConnectData(uint8_t* data);   // 0D EB and 20 zero bytes
size_t WriteReadRunData(uint8_t* data);   // 02 EB
size_t WriteWorkModeData(uint8_t* data);  // 01 EB 00
size_t WriteReadNetData(uint8_t* data);   // 10 EB

// A complete frame around DATA (address 88 x 6, checksum, end byte) for the given control byte;
// returns its length, L + 12. For replies in the terminal stand-in and in tests.
size_t EncodeFrame(uint8_t control, const uint8_t* data, uint8_t length, uint8_t* out);
