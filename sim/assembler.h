#pragma once
// Assembles request frames from the bytes the console sends, in the stages and with the checks
// that the console applies to replies: hunt for 0x68, a 10-byte header with 0x68 at offsets 0
// and 7, then L + 2 more bytes; the whole frame must have the right checksum (summed from offset
// 0), the end byte and the address 88 x 6. A failed check drops everything assembled so far.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "link/frame.h"

namespace sim {

class RequestAssembler {
public:
    enum class Status {
        Pending,  // the byte was taken; the frame is not complete yet
        Stray,    // a byte before a frame that is not 0x68, dropped
        Frame,    // a good frame is complete: Frame()
        Dropped,  // a failed check dropped Frame(); Problem() says which
    };

    Status Feed(uint8_t byte);

    // The frame just completed or dropped; valid until the next Feed.
    std::span<const uint8_t> Frame() const { return {m_buffer.data(), m_done}; }
    // True while a frame has begun and is not yet complete or dropped.
    bool InFrame() const { return m_count > 0; }
    std::string_view Problem() const { return m_problem; }

private:
    Status Finish(Status status, std::string_view problem);

    std::array<uint8_t, FRAME_MAX_SIZE> m_buffer{};
    size_t m_count = 0;     // bytes of the current frame so far
    size_t m_expected = 1;  // length of the current stage: 1, 10 or L + 12
    size_t m_done = 0;      // length of the last finished frame
    std::string_view m_problem;
};

}  // namespace sim
