/*
 * Holds one awaited reply, shared under one mutex by the thread that feeds replies in and the
 * thread that collects them. Arm names the command byte and step to wait for and drops any reply
 * not yet collected. TakeReply keeps the first reply whose first byte matches, disarms and posts
 * the step to the config window. Collect then hands that reply over once, and Disarm cancels both
 * the wait and any reply still held.
 */
#include "params/reply_capture.h"

#include <mutex>

#include "link/link_engine.h"
#include "window/window.h"

namespace capture {

namespace {

std::mutex g_mutex;
uint8_t g_armedCommand = 0;  // 0: not armed (no command has code 0)
uint32_t g_armedStep = 0;
std::optional<CapturedReply> g_taken;

}  // namespace

void Arm(uint8_t command, uint32_t step) {
    std::lock_guard lock(g_mutex);
    g_armedCommand = command;
    g_armedStep = step;
    g_taken.reset();
}

void Disarm() {
    std::lock_guard lock(g_mutex);
    g_armedCommand = 0;
    g_taken.reset();
}

bool TakeReply(const uint8_t* data, size_t length) {
    uint32_t step = 0;
    {
        std::lock_guard lock(g_mutex);
        // Empty data is refused before data[0] is read. Setting g_armedCommand to 0 on a match
        // means a second reply with the same byte is not taken, so the first one wins.
        if (g_armedCommand == 0 || length == 0 || data[0] != g_armedCommand) {
            return false;
        }
        step = g_armedStep;
        g_armedCommand = 0;
        g_taken = CapturedReply{step, std::vector<uint8_t>(data, data + length)};
    }
    // Posting never waits for the window, so the worker goes on at once.
    if (g_pConfigDlg != nullptr) {
        // The post comes after the lock is released, with the step as the message's first
        // parameter.
        g_pConfigDlg->PostMessage(WM_CAPTURED_REPLY, step, 0);
    }
    return true;
}

// Moving out and resetting leaves nothing behind, so a second call before the next capture returns
// an empty optional.
std::optional<CapturedReply> Collect() {
    std::lock_guard lock(g_mutex);
    std::optional<CapturedReply> taken = std::move(g_taken);
    g_taken.reset();
    return taken;
}

}  // namespace capture
