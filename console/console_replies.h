#pragma once
// The console's observer of its Link: what the main window shows for each reply, exactly as the
// console always has: the status texts, the decoders filling the form, the button-state codes
// (WM_LINK_BUTTONS) and the result boxes. Verification's capture has the first look at every reply.
// It also arms the window's reply timer (TIMER_REPLY) when a request awaits a reply, and gives the
// link the console's downloads: the running set from the terminal's RunParams, the network set
// from the form as it is when the frame is built.
//
// Threads: the link worker calls it; it reaches the window through cross-thread calls and posts.

#include <atomic>
#include <cstdint>

#include "console/reply_capture.h"
#include "link/link_engine.h"
#include "params/terminal_params.h"

namespace win {
class Window;
}

// Button-state codes posted with WM_LINK_BUTTONS.
inline constexpr uintptr_t LINK_BUTTONS_NONE = 0;
inline constexpr uintptr_t LINK_BUTTONS_ALL = 2;
inline constexpr uintptr_t LINK_BUTTONS_WORK_MODE = 3;
inline constexpr uintptr_t LINK_BUTTONS_CONNECT_ONLY = 4;

class ConsoleReplies : public LinkObserver {
public:
    // Becomes the link's observer and payload provider; the link's worker must not run yet.
    // runParamsRead is the main window's m_bRunParamsRead.
    ConsoleReplies(Link& link, win::Window& window, TerminalParams& terminal,
                   std::atomic<bool>& runParamsRead);
    ConsoleReplies(const ConsoleReplies&) = delete;
    ConsoleReplies& operator=(const ConsoleReplies&) = delete;

    void OnAwaiting(const CommandInfo& command) override;
    void OnFrame(const uint8_t* frame, size_t size, const FrameJudgement& judgement) override;
    void OnReply(const ReplyEvent& event) override;

    ReplyCapture capture;
    // Which sets were read from the terminal since the port was opened; the profile and
    // verification commands look on the window thread.
    std::atomic<bool> netReadSinceOpen{false};
    std::atomic<bool> runReadSinceOpen{false};

private:
    void ShowConnectStatus(const ReplyEvent& event);
    void ActOnReply(const ReplyEvent& event);
    void Post(uintptr_t buttons);
    // Every good frame ends with this: the timer stops once nothing is awaited.
    void StopTimerIfNothingAwaited();
    // The worker's own: a reply of any known command ends the wait, whichever it is.
    void EndWhateverIsAwaited();

    Link& m_link;
    win::Window& m_window;
    TerminalParams& m_terminal;
    std::atomic<bool>& m_runParamsRead;
};
