#include "link/link_engine.h"

#include <cstring>

#include "link/commands.h"
#include "link/trace_hooks.h"
#include "serial/serial_port.h"
#include "window/window.h"

LinkState g_linkState;
win::Window* g_pConfigDlg = nullptr;
LinkPeers g_linkPeers;

namespace {

using DataWriter = size_t (*)(uint8_t* data);

DataWriter WriterFor(uint8_t code) {
    switch (code) {
        case CMD_0F:
            return Write0FData;
        case CMD_CONNECT:
            return WriteConnectData;
        case CMD_READ_RUN:
            return WriteReadRunData;
        case CMD_WRITE_RUN:
            return g_linkPeers.writeRunData;
        case CMD_WORK_MODE:
            return WriteWorkModeData;
        case CMD_READ_NET:
            return WriteReadNetData;
        case CMD_WRITE_NET:
            return g_linkPeers.writeNetData;
        default:
            return nullptr;
    }
}

const CommandInfo* FirstRequested(uint32_t flags) {
    for (const CommandInfo& command : kCommandTable) {
        if ((flags & command.requestBit) != 0) {
            return &command;
        }
    }
    return nullptr;
}

// Clears exactly the chosen bit. If the window thread changed the word since it was read, the
// exchange fails, reloads the word and the choice is made again, so no bit it set is lost.
const CommandInfo* TakeRequest() {
    uint32_t flags = g_linkState.requestFlags.load();
    for (;;) {
        const CommandInfo* command = FirstRequested(flags);
        if (command == nullptr) {
            return nullptr;
        }
        if (g_linkState.requestFlags.compare_exchange_weak(flags, flags & ~command->requestBit)) {
            return command;
        }
    }
}

}  // namespace

void LinkStep(int op, CSerialPort* port) {
    if (port == nullptr) {
        return;
    }
    switch (op) {
        case 0:
            LinkReset();
            break;
        case 2:
            ReceiveStep(port);
            break;
        case 3:
            TransmitStep(port);
            break;
        default:
            break;
    }
}

void LinkReset() {
    std::memset(g_linkState.rxBuffer, 0, sizeof g_linkState.rxBuffer);
    std::memset(g_linkState.txBuffer, 0, sizeof g_linkState.txBuffer);
    g_linkState.requestFlags.store(0);
    g_linkState.pendingCode.store(PEND_NONE);
    g_linkState.rxLastByteAt = LinkClock::time_point{};
    ResetAssembler();
}

uint8_t BuildRequest() {
    if (g_linkState.pendingCode.load() != PEND_NONE) {
        return 0;
    }
    const CommandInfo* command = TakeRequest();
    if (command == nullptr) {
        return 0;
    }
    DataWriter writer = WriterFor(command->code);
    // A download without its payload builder would carry a wrong data field: drop the request.
    if (writer == nullptr) {
        return 0;
    }
    if (command->pendingCode != PEND_NONE) {
        g_linkState.pendingCode.store(command->pendingCode);
    }
    uint8_t* tx = g_linkState.txBuffer;
    size_t total = WriteRequestHeader(tx);
    total += writer(tx + FRAME_DATA_OFFSET);
    if (command->pendingCode != PEND_NONE && g_pConfigDlg != nullptr) {
        g_pConfigDlg->SetTimer(TIMER_REPLY, REPLY_TIMEOUT_MS);
    }
    tx[FRAME_LENGTH_OFFSET] = static_cast<uint8_t>(total - FRAME_HEADER_SIZE);
    return static_cast<uint8_t>(total);
}

void TransmitStep(CSerialPort* port) {
    // Only a first test: Write itself sends nothing once the port is closed.
    if (port->m_bOpen.load() == 0) {
        return;
    }
    if (BuildRequest() == 0) {
        return;
    }
    if (LinkWorkerStopRequested()) {
        return;
    }
    uint8_t* tx = g_linkState.txBuffer;
    size_t length = tx[FRAME_LENGTH_OFFSET];
    size_t checksumAt = FRAME_DATA_OFFSET + length;
    tx[checksumAt] = Checksum8(tx + FRAME_CONTROL_OFFSET, static_cast<uint16_t>(length + 2));
    tx[checksumAt + 1] = FRAME_END;
    // A frame that did not go out shows as a reply timeout, and is not in the trace.
    if (port->Write(tx, static_cast<uint32_t>(checksumAt + 2))) {
        TraceFrame(TraceDirection::Tx, TraceVerdict::Good, tx, checksumAt + 2);
    } else if (g_linkPeers.onLineLost && port->m_bOpen.load() != 0) {
        g_linkPeers.onLineLost();
    }
}

void LinkRequest(uint32_t bit) {
    g_linkState.requestFlags.fetch_or(bit);
    LinkWorkerWake();
}
