#include "link/reply.h"

#include <vector>

#include "link/commands.h"

namespace {

// DATA bytes past L are not part of the reply; they read as 0, so a short reply never shows what
// its checksum or end byte happen to be.
uint8_t DataByte(const LinkState& state, size_t index) {
    size_t length = state.rxBuffer[FRAME_LENGTH_OFFSET];
    return index < length ? state.rxBuffer[FRAME_DATA_OFFSET + index] : 0;
}

// The payload as it arrived, DATA[2] on.
std::vector<uint8_t> PayloadOf(const LinkState& state) {
    const size_t length = state.rxBuffer[FRAME_LENGTH_OFFSET];
    const uint8_t* payload = state.rxBuffer + FRAME_DATA_OFFSET + 2;
    return length > 2 ? std::vector<uint8_t>(payload, payload + (length - 2)) : std::vector<uint8_t>{};
}

}  // namespace

TraceVerdict ReplyVerdict(const LinkState& state) {
    if (DataByte(state, 1) != DATA_TAG) {
        return TraceVerdict::WrongTag;
    }
    return CommandByCode(DataByte(state, 0)) != nullptr ? TraceVerdict::Good : TraceVerdict::UnknownCommand;
}

ReplyEvent MakeReplyEvent(LinkState& state, const CommandInfo& command) {
    ReplyEvent event;
    event.command = command.code;
    event.payload = PayloadOf(state);
    if (command.pendingCode != PEND_NONE && state.pendingCode.load() != command.pendingCode) {
        return event;
    }
    if (event.payload.size() < command.replyPayloadSize) {
        event.outcome = ReplyOutcome::Undecodable;
        return event;
    }
    event.outcome = ReplyOutcome::Ok;
    if (command.code == CMD_CONNECT) {
        event.ready = event.payload[0] != 0;
        event.mode = event.payload[1];
    } else if ((command.code == CMD_WRITE_RUN || command.code == CMD_WRITE_NET) && event.payload[0] == 0) {
        event.outcome = ReplyOutcome::Refused;
    }
    return event;
}

void Link::DispatchReply() {
    if (ReplyVerdict(m_state) != TraceVerdict::Good) {
        return;
    }
    const CommandInfo& command = *CommandByCode(DataByte(m_state, 0));
    const ReplyEvent event = MakeReplyEvent(m_state, command);
    Emit(event);
    // The awaited reply ends the wait once its observer is done with it (the console ends it
    // itself, before its result box). Only this thread sets a pending code, so none set since can
    // be taken for this one.
    uint32_t awaited = command.pendingCode;
    if (event.outcome != ReplyOutcome::Unexpected && awaited != PEND_NONE) {
        m_state.pendingCode.compare_exchange_strong(awaited, PEND_NONE);
    }
}

const char* ReplyTimeoutMessage(uint32_t pendingCode) {
    if (pendingCode == PEND_NONE) {
        return nullptr;
    }
    const CommandInfo* command = CommandByPending(pendingCode);
    return command != nullptr ? command->timeoutMessage : "未知错误超时\r\n";
}
