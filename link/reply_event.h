#pragma once
// What a Link's observer hears: a good reply frame, which command it answers, what the link made
// of it and its payload; or the end of a reply deadline without one.

#include <cstdint>
#include <vector>

enum class ReplyOutcome {
    Ok,
    Refused,      // a download's result byte is 0
    Undecodable,  // the payload is shorter than the command's
    Unexpected,   // not the reply that is awaited: late, duplicated, or to another command
    TimedOut,     // no reply of its own before the link's reply deadline; no payload
};

struct ReplyEvent {
    uint8_t command = 0;
    ReplyOutcome outcome = ReplyOutcome::Unexpected;
    // Connect only, whatever the outcome; a byte the payload lacks reads as 0.
    bool ready = false;
    uint8_t mode = 0;
    std::vector<uint8_t> payload;  // DATA[2] on, as it arrived
};
