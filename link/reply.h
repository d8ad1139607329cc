#pragma once
// What a good frame is to the link: decided once, from the frame's bytes and the pending code
// awaited when it came, and handed as one result to the trace, the dispatch and the observer.

#include <cstddef>
#include <cstdint>

#include "link/reply_event.h"
#include "link/trace.h"

struct FrameJudgement {
    // Good: the reply of a known command; WrongTag or UnknownCommand: no reply, left alone.
    TraceVerdict verdict = TraceVerdict::UnknownCommand;
    // A Good frame as its event: Unexpected unless it is the reply awaited (or answers a command
    // sent without awaiting one), so a stale or duplicated reply can never complete a later request.
    ReplyEvent event;
};

// frame: size bytes of a frame that passed its checks, from its start byte on.
FrameJudgement JudgeFrame(const uint8_t* frame, size_t size, uint32_t awaited);
