#pragma once
// Verification's capture of replies. While armed for a command, the next reply to that command is
// copied here instead of reaching the decoders, the form and the result boxes, and the window is
// told with WM_CAPTURED_REPLY (wParam: the step it was armed for). The window collects the copy on
// its own thread; a reply that comes after its step gave up still lands here, and the window drops
// it by its step.
//
// Threads: Arm, Disarm and Collect on the window thread; Take on the link worker, from the
// console's observer. A mutex guards the state; no window call is made under it.

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "link/reply_event.h"

namespace win {
class Window;
}

struct CapturedReply {
    uint32_t step;
    std::vector<uint8_t> payload;  // DATA[2] on, as it arrived
};

class ReplyCapture {
public:
    explicit ReplyCapture(win::Window& window) : m_window(window) {}

    // The next reply to `command` goes to the capture, tagged with `step`; replaces any arming.
    void Arm(uint8_t command, uint32_t step);
    // Replies reach the decoders again. The ordinary read and download buttons call this first,
    // so their replies always fill the form.
    void Disarm();
    // The observer's first look at a reply: true when the capture took it.
    bool Take(const ReplyEvent& event);
    // The reply taken last, once; nullopt when none waits.
    std::optional<CapturedReply> Collect();

private:
    win::Window& m_window;
    std::mutex m_mutex;
    uint8_t m_armedCommand = 0;  // 0: not armed (no command has code 0)
    uint32_t m_armedStep = 0;
    std::optional<CapturedReply> m_taken;
};
