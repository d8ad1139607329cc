#include "link/reply.h"

#include "link/commands.h"

namespace {

// The DATA field as the frame's L gives it, never past the bytes held.
struct DataField {
    const uint8_t* bytes;
    size_t size;

    // Bytes past L are not part of the reply; they read as 0, so a short reply never shows what its
    // checksum or end byte happen to be.
    uint8_t At(size_t index) const { return index < size ? bytes[index] : 0; }
};

DataField DataOf(const uint8_t* frame, size_t size) {
    if (size <= FRAME_DATA_OFFSET) {
        return {frame, 0};
    }
    size_t length = frame[FRAME_LENGTH_OFFSET];
    return {frame + FRAME_DATA_OFFSET, length < size - FRAME_DATA_OFFSET ? length : size - FRAME_DATA_OFFSET};
}

}  // namespace

FrameJudgement JudgeFrame(const uint8_t* frame, size_t size, uint32_t awaited) {
    FrameJudgement judgement;
    const DataField data = DataOf(frame, size);
    if (data.At(1) != DATA_TAG) {
        judgement.verdict = TraceVerdict::WrongTag;
        return judgement;
    }
    const CommandInfo* command = CommandByCode(data.At(0));
    if (command == nullptr) {
        judgement.verdict = TraceVerdict::UnknownCommand;
        return judgement;
    }
    judgement.verdict = TraceVerdict::Good;
    ReplyEvent& event = judgement.event;
    event.command = command->code;
    // The payload as it arrived, DATA[2] on.
    if (data.size > 2) {
        event.payload.assign(data.bytes + 2, data.bytes + data.size);
    }
    if (command->code == CMD_CONNECT) {
        event.ready = data.At(2) != 0;
        event.mode = data.At(3);
    }
    if (command->pendingCode != PEND_NONE && awaited != command->pendingCode) {
        return judgement;
    }
    if (event.payload.size() < command->replyPayloadSize) {
        event.outcome = ReplyOutcome::Undecodable;
        return judgement;
    }
    event.outcome = ReplyOutcome::Ok;
    if ((command->code == CMD_WRITE_RUN || command->code == CMD_WRITE_NET) && event.payload[0] == 0) {
        event.outcome = ReplyOutcome::Refused;
    }
    return judgement;
}
