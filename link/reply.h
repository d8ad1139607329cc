#pragma once
// What the console does with each good reply frame (worker thread) and with a missing one
// (window thread, on TIMER_REPLY).

#include <cstdint>

#include "link/link_engine.h"
#include "link/trace.h"

// Worker thread, inside the receive step, with the good frame in state.rxBuffer.
void DispatchReply(LinkState& state);
// What DispatchReply makes of the good frame in state.rxBuffer: Good when it acts on it,
// WrongTag or UnknownCommand when it leaves it alone.
TraceVerdict ReplyVerdict(const LinkState& state);

// The log-box message of the reply timeout for a pending code, "\r\n" included;
// nullptr for PEND_NONE.
const char* ReplyTimeoutMessage(uint32_t pendingCode);

// Button-state codes posted with WM_LINK_BUTTONS.
inline constexpr unsigned WM_LINK_BUTTONS = 0x0400 + 11;
inline constexpr uintptr_t LINK_BUTTONS_NONE = 0;
inline constexpr uintptr_t LINK_BUTTONS_ALL = 2;
inline constexpr uintptr_t LINK_BUTTONS_WORK_MODE = 3;
inline constexpr uintptr_t LINK_BUTTONS_CONNECT_ONLY = 4;
