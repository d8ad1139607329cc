/*
 * Implements the capture's single-slot handoff. Arm sets the command to catch. Take on the worker
 * claims the first matching reply and disarms, so later replies reach the decoders. Collect hands
 * the copy to the window once.
 */
#include "console/reply_capture.h"

#include "window/resource.h"
#include "window/window.h"

void ReplyCapture::Arm(uint8_t command, uint32_t step) {
    std::lock_guard lock(m_mutex);
    m_armedCommand = command;
    m_armedStep = step;
    m_taken.reset();
}

void ReplyCapture::Disarm() {
    std::lock_guard lock(m_mutex);
    m_armedCommand = 0;
    m_taken.reset();
}

bool ReplyCapture::Take(const ReplyEvent& event) {
    uint32_t step = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_armedCommand == 0 || event.command != m_armedCommand) {
            return false;
        }
        step = m_armedStep;
        // Clearing here makes the capture one-shot: a second reply to the same command is not
        // taken.
        m_armedCommand = 0;
        m_taken = CapturedReply{step, event.payload};
    }
    // Posting never waits for the window, so the worker goes on at once.
    m_window.PostMessage(WM_CAPTURED_REPLY, step, 0);
    return true;
}

std::optional<CapturedReply> ReplyCapture::Collect() {
    std::lock_guard lock(m_mutex);
    std::optional<CapturedReply> taken = std::move(m_taken);
    m_taken.reset();
    return taken;
}
