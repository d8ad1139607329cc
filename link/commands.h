#pragma once
// The static facts of each command, one row per command, so that building a request, matching a
// reply to what is awaited, judging a reply's size and naming a command all read the same row.

#include <cstddef>
#include <cstdint>

#include "link/frame.h"

struct CommandInfo {
    uint8_t code;
    uint32_t requestBit;
    uint32_t pendingCode;     // PEND_NONE: sent without awaiting a reply
    const char* name;         // as the trace and the batch tool's messages name it
    size_t replyPayloadSize;  // the reply's bytes from DATA[2] on that its handling reads
    // Writes a request's fixed DATA field; nullptr for a download, whose data each Link's payload
    // provider gives.
    size_t (*writeData)(uint8_t* data);
};

// In the order in which request bits are taken.
inline constexpr CommandInfo kCommandTable[] = {
    {CMD_0F, REQ_0F, PEND_0F, "0f", 0, Write0FData},
    {CMD_CONNECT, REQ_CONNECT, PEND_CONNECT, "connect", 2, WriteConnectData},  // ready, mode
    {CMD_READ_RUN, REQ_READ_RUN, PEND_READ_RUN, "read-run", RUN_PAYLOAD_SIZE, WriteReadRunData},
    {CMD_WRITE_RUN, REQ_WRITE_RUN, PEND_WRITE_RUN, "write-run", 1, nullptr},  // result
    {CMD_WORK_MODE, REQ_WORK_MODE, PEND_NONE, "work-mode", 0, WriteWorkModeData},
    {CMD_READ_NET, REQ_READ_NET, PEND_READ_NET, "read-net", NET_PAYLOAD_SIZE, WriteReadNetData},
    {CMD_WRITE_NET, REQ_WRITE_NET, PEND_WRITE_NET, "write-net", 1, nullptr},  // result
};

// The row of a command code; nullptr for a code no command has.
constexpr const CommandInfo* CommandByCode(uint8_t code) {
    for (const CommandInfo& command : kCommandTable) {
        if (command.code == code) {
            return &command;
        }
    }
    return nullptr;
}

// The row of the command whose reply a pending code awaits; nullptr for PEND_NONE or any other.
constexpr const CommandInfo* CommandByPending(uint32_t pendingCode) {
    for (const CommandInfo& command : kCommandTable) {
        if (pendingCode != PEND_NONE && command.pendingCode == pendingCode) {
            return &command;
        }
    }
    return nullptr;
}
