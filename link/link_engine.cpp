#include "link/link_engine.h"

#include <algorithm>
#include <cstring>

#include "serial/serial_port.h"

void Link::SetPayloadProvider(uint8_t command, PayloadProvider provider) {
    if (command == CMD_WRITE_RUN) {
        m_writeRun = std::move(provider);
    } else if (command == CMD_WRITE_NET) {
        m_writeNet = std::move(provider);
    }
}

const CommandInfo* Link::TakeRequest() {
    // Clears exactly the chosen bit. If another thread changed the word since it was read, the
    // exchange fails, reloads the word and the choice is made again, so no bit it set is lost.
    uint32_t flags = m_state.requestFlags.load();
    for (;;) {
        auto first =
            std::find_if(std::begin(kCommandTable), std::end(kCommandTable),
                         [&](const CommandInfo& command) { return (flags & command.requestBit) != 0; });
        if (first == std::end(kCommandTable)) {
            return nullptr;
        }
        if (m_state.requestFlags.compare_exchange_weak(flags, flags & ~first->requestBit)) {
            return &*first;
        }
    }
}

void Link::LinkReset() {
    std::memset(m_state.rxBuffer, 0, sizeof m_state.rxBuffer);
    std::memset(m_state.txBuffer, 0, sizeof m_state.txBuffer);
    m_state.requestFlags.store(0);
    m_state.pendingCode.store(PEND_NONE);
    m_state.rxLastByteAt = LinkClock::time_point{};
    m_deadlinePending = PEND_NONE;
    ResetAssembler();
}

uint8_t Link::BuildRequest() {
    if (m_state.pendingCode.load() != PEND_NONE) {
        return 0;
    }
    const CommandInfo* command = TakeRequest();
    if (command == nullptr) {
        return 0;
    }
    const PayloadProvider* provider = command->code == CMD_WRITE_RUN   ? &m_writeRun
                                      : command->code == CMD_WRITE_NET ? &m_writeNet
                                                                       : nullptr;
    // A download without its payload builder would carry a wrong data field: drop the request.
    if (command->writeData == nullptr && (provider == nullptr || !*provider)) {
        return 0;
    }
    if (command->pendingCode != PEND_NONE) {
        m_state.pendingCode.store(command->pendingCode);
        if (m_replyDeadline) {
            m_deadlinePending = command->pendingCode;
            m_deadlineAt = LinkClock::now() + *m_replyDeadline;
        }
    }
    uint8_t* tx = m_state.txBuffer;
    size_t total = WriteRequestHeader(tx);
    total += command->writeData != nullptr ? command->writeData(tx + FRAME_DATA_OFFSET)
                                           : (*provider)(tx + FRAME_DATA_OFFSET);
    if (LinkObserver* observer = Observer(); observer != nullptr && command->pendingCode != PEND_NONE) {
        observer->OnAwaiting(*command);
    }
    tx[FRAME_LENGTH_OFFSET] = static_cast<uint8_t>(total - FRAME_HEADER_SIZE);
    return static_cast<uint8_t>(total);
}

void Link::TransmitStep(CSerialPort* port) {
    // Only a first test: Write itself sends nothing once the port is closed.
    if (port->m_bOpen.load() == 0) {
        return;
    }
    if (BuildRequest() == 0) {
        return;
    }
    if (StopRequested()) {
        return;
    }
    uint8_t* tx = m_state.txBuffer;
    size_t length = tx[FRAME_LENGTH_OFFSET];
    size_t checksumAt = FRAME_DATA_OFFSET + length;
    tx[checksumAt] = Checksum8(tx + FRAME_CONTROL_OFFSET, static_cast<uint16_t>(length + 2));
    tx[checksumAt + 1] = FRAME_END;
    // A frame that did not go out shows as a reply timeout, and is not in the trace.
    if (port->Write(tx, static_cast<uint32_t>(checksumAt + 2))) {
        m_trace.Frame(TraceDirection::Tx, TraceVerdict::Good, tx, checksumAt + 2);
        if (LinkObserver* observer = Observer()) {
            observer->OnSent(*CommandByCode(tx[FRAME_DATA_OFFSET]));
        }
    } else if (port->m_bOpen.load() != 0) {
        LineLost();
    }
}

void Link::LinkRequest(uint32_t bit) {
    m_state.requestFlags.fetch_or(bit);
    Wake();
}

bool Link::CancelRequest(uint32_t bit) {
    return (m_state.requestFlags.fetch_and(~bit) & bit) != 0;
}

bool Link::EndWait(uint32_t pendingCode) {
    if (pendingCode == PEND_NONE || !m_state.pendingCode.compare_exchange_strong(pendingCode, PEND_NONE)) {
        return false;
    }
    // The worker looks for the next request after its steps anyway; from elsewhere it may be asleep.
    if (std::this_thread::get_id() != m_workerThread.load()) {
        Wake();
    }
    return true;
}

void Link::DispatchReply(const FrameJudgement& judgement) {
    if (judgement.verdict != TraceVerdict::Good) {
        return;
    }
    const ReplyEvent& event = judgement.event;
    Emit(event);
    // The awaited reply ends the wait once its observer is done with it (the console ends it
    // itself, before its result box). Only this thread sets a pending code, so none set since can
    // be taken for this one.
    uint32_t awaited = CommandByCode(event.command)->pendingCode;
    if (event.outcome != ReplyOutcome::Unexpected && awaited != PEND_NONE) {
        m_state.pendingCode.compare_exchange_strong(awaited, PEND_NONE);
    }
}

void Link::Emit(const ReplyEvent& event) {
    if (LinkObserver* observer = Observer()) {
        observer->OnReply(event);
    }
}

void Link::LineLost() {
    if (LinkObserver* observer = Observer()) {
        observer->OnLineLost();
    }
}

std::optional<LinkClock::time_point> Link::CheckReplyDeadline(LinkClock::time_point now) {
    uint32_t awaited = m_deadlinePending;
    // The reply came, or the wait was ended otherwise: nothing to time.
    if (awaited == PEND_NONE || m_state.pendingCode.load() != awaited) {
        m_deadlinePending = PEND_NONE;
        return std::nullopt;
    }
    if (now < m_deadlineAt) {
        return m_deadlineAt;
    }
    m_deadlinePending = PEND_NONE;
    if (m_state.pendingCode.compare_exchange_strong(awaited, PEND_NONE)) {
        ReplyEvent event;
        event.command = CommandByPending(awaited)->code;
        event.outcome = ReplyOutcome::TimedOut;
        Emit(event);
    }
    return std::nullopt;
}

std::optional<LinkClock::time_point> Link::NextDeadline() {
    std::optional<LinkClock::time_point> deadline = AssemblerDeadline();
    if (std::optional<LinkClock::time_point> reply = CheckReplyDeadline(LinkClock::now())) {
        deadline = deadline ? std::min(*deadline, *reply) : *reply;
    }
    return deadline;
}

std::optional<LinkClock::time_point> Link::LineQuietUntil() const {
    if (m_state.rxCount == 0 || m_state.rxExpected <= 1) {
        return std::nullopt;
    }
    return m_state.rxLastByteAt + (m_state.rxExpected - 1) * LINK_BYTE_TIME;
}

bool Link::WorkIsReady(const CSerialPort& port) const {
    return port.m_bOpen.load() != 0 && m_state.pendingCode.load() == PEND_NONE &&
           m_state.requestFlags.load() != 0;
}
