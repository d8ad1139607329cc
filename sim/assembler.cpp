/*
 * Takes bytes one at a time through three stages sized by m_expected: a single start byte, the
 * fixed header, then the whole frame, whose length comes from the header's L byte. Each completed
 * or dropped frame goes through Finish, which records its length and reason and goes back to
 * hunting for a start byte.
 */
#include "sim/assembler.h"

#include <algorithm>

namespace sim {

RequestAssembler::Status RequestAssembler::Finish(Status status, std::string_view problem) {
    m_done = m_count;
    m_problem = problem;
    m_count = 0;
    m_expected = 1;
    return status;
}

RequestAssembler::Status RequestAssembler::Feed(uint8_t byte) {
    m_buffer[m_count++] = byte;
    if (m_count < m_expected) {
        return Status::Pending;
    }
    // A stray byte resets m_count without Finish, so m_done is unchanged and Frame() still shows
    // the last finished frame.
    if (m_expected == 1) {
        if (byte != FRAME_START) {
            m_count = 0;
            return Status::Stray;
        }
        m_expected = FRAME_HEADER_SIZE;
        return Status::Pending;
    }
    if (m_expected == FRAME_HEADER_SIZE) {
        if (m_buffer[FRAME_START2_OFFSET] != FRAME_START) {
            return Finish(Status::Dropped, "no second start byte");
        }
        m_expected = m_buffer[FRAME_LENGTH_OFFSET] + FRAME_OVERHEAD;
        return Status::Pending;
    }
    const size_t length = m_buffer[FRAME_LENGTH_OFFSET];
    const size_t checked = FRAME_DATA_OFFSET + length;
    if (Checksum8(m_buffer.data(), static_cast<uint16_t>(checked)) != m_buffer[checked]) {
        return Finish(Status::Dropped, "wrong checksum");
    }
    if (m_buffer[checked + 1] != FRAME_END) {
        return Finish(Status::Dropped, "wrong end byte");
    }
    const auto address = m_buffer.begin() + FRAME_ADDRESS_OFFSET;
    if (!std::all_of(address, address + FRAME_ADDRESS_SIZE,
                     [](uint8_t b) { return b == FRAME_ADDRESS_BYTE; })) {
        return Finish(Status::Dropped, "wrong address");
    }
    return Finish(Status::Frame, {});
}

}  // namespace sim
