#pragma once
// What a Link makes of each good reply frame: a verdict for the trace, and the typed event its
// observer hears.

#include <cstdint>

#include "link/link_engine.h"
#include "link/trace.h"

// What DispatchReply makes of the good frame in state.rxBuffer: Good when it hands it on as an
// event, WrongTag or UnknownCommand when it leaves it alone.
TraceVerdict ReplyVerdict(const LinkState& state);

// The good frame in state.rxBuffer, of a known command, as an event: Unexpected unless it is the
// reply awaited (or answers a command sent without awaiting one). DispatchReply ends the wait for an
// awaited one after its observer; an Unexpected one leaves the pending code alone, so a stale or
// duplicated reply can never complete a later request.
ReplyEvent MakeReplyEvent(LinkState& state, const CommandInfo& command);

// The console's log-box message of the reply timeout for a pending code, "\r\n" included;
// nullptr for PEND_NONE.
const char* ReplyTimeoutMessage(uint32_t pendingCode);
