/*
 * Builds request frames and their checksum. The header writer lays down the fixed bytes with a
 * zero length, each data writer appends the command code, the tag and any fixed payload, and
 * EncodeFrame wraps given data into a whole frame with checksum and end byte.
 */
#include "link/frame.h"

#include <cstring>

uint8_t Checksum8(const uint8_t* bytes, uint16_t count) {
    uint8_t sum = 0;
    for (uint16_t i = 0; i < count; ++i) {
        // The sum wraps modulo 256, so 0xFF plus 0x02 gives 0x01.
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    return sum;
}

size_t WriteRequestHeader(uint8_t* frame) {
    frame[0] = FRAME_START;
    std::memset(frame + FRAME_ADDRESS_OFFSET, FRAME_ADDRESS_BYTE, FRAME_ADDRESS_SIZE);
    frame[FRAME_START2_OFFSET] = FRAME_START;
    frame[FRAME_CONTROL_OFFSET] = CTRL_REQUEST;
    frame[FRAME_LENGTH_OFFSET] = 0;
    return FRAME_HEADER_SIZE;
}

namespace {

size_t WriteCodeAndTag(uint8_t* data, uint8_t code) {
    data[0] = code;
    data[1] = DATA_TAG;
    return 2;
}

}  // namespace

size_t Write0FData(uint8_t* data) {
    size_t n = WriteCodeAndTag(data, CMD_0F);
    data[n++] = 0x00;
    return n;
}

size_t WriteConnectData(uint8_t* data) {
    constexpr size_t kZeroBytes = 20;
    size_t n = WriteCodeAndTag(data, CMD_CONNECT);
    // The connect data field is 2 + 20 = 22 bytes.
    std::memset(data + n, 0, kZeroBytes);
    return n + kZeroBytes;
}

size_t WriteReadRunData(uint8_t* data) {
    return WriteCodeAndTag(data, CMD_READ_RUN);
}

size_t WriteWorkModeData(uint8_t* data) {
    size_t n = WriteCodeAndTag(data, CMD_WORK_MODE);
    data[n++] = 0x00;
    return n;
}

size_t WriteReadNetData(uint8_t* data) {
    return WriteCodeAndTag(data, CMD_READ_NET);
}

size_t EncodeFrame(uint8_t control, const uint8_t* data, uint8_t length, uint8_t* out) {
    WriteRequestHeader(out);
    out[FRAME_CONTROL_OFFSET] = control;
    // With length 3 the data takes offsets 10..12, the checksum sits at 13, the end byte at 14,
    // and 15 = 3 + 12 is returned.
    out[FRAME_LENGTH_OFFSET] = length;
    if (length > 0) {
        std::memcpy(out + FRAME_DATA_OFFSET, data, length);
    }
    size_t end = FRAME_DATA_OFFSET + length;
    // The sum runs from offset 0 over the whole header, as a receiver checks it.
    out[end] = Checksum8(out, static_cast<uint16_t>(end));
    out[end + 1] = FRAME_END;
    return end + 2;
}
