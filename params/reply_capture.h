#pragma once
// Verification's side channel for replies. While armed for a command, the next reply to that
// command is copied here instead of reaching the decoders, the form and the result boxes, and the
// window is told with WM_CAPTURED_REPLY (wParam: the step it was armed for). The window collects
// the copy on its own thread; a reply that comes after its step gave up still lands here, and the
// window drops it by its step.
//
// Threads: Arm, Disarm and Collect on the window thread; TakeReply is the link's captureReply
// peer and runs on the worker. A mutex guards the state; no window call is made under it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace capture {

inline constexpr unsigned WM_CAPTURED_REPLY = 0x0400 + 12;

struct CapturedReply {
    uint32_t step;
    std::vector<uint8_t> data;  // DATA as received, DATA[0] the command code
};

// The next reply to `command` goes to the capture, tagged with `step`; replaces any arming.
void Arm(uint8_t command, uint32_t step);
// Replies reach the decoders again. The ordinary read and download buttons call this first, so
// their replies always fill the form.
void Disarm();
// The link peer: true when the reply was taken.
bool TakeReply(const uint8_t* data, size_t length);
// The reply taken last, once; nullopt when none waits.
std::optional<CapturedReply> Collect();

}  // namespace capture
