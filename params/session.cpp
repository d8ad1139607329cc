/*
 * Handles two window-thread events around the link. When the reply timer expires, it logs the
 * timeout and releases the awaited code. The download button queues REQ_WRITE_NET only after the
 * network form passes its check.
 */
#include "params/session.h"

#include "link/link_engine.h"
#include "link/reply.h"
#include "params/net_params.h"
#include "window/window.h"

void HandleReplyTimer(Link& link, win::Window& window,
                      const std::function<void(const std::string&)>& showLog) {
    std::atomic<uint32_t>& pendingCode = link.State().pendingCode;
    uint32_t pending = pendingCode.load();
    if (const char* message = ReplyTimeoutMessage(pending)) {
        showLog(message);
    }
    window.KillTimer(TIMER_REPLY);
    // A bit set while the reply was awaited goes out now.
    if (pendingCode.compare_exchange_strong(pending, PEND_NONE)) {
        link.Wake();
    }
}

void RequestNetDownload(Link& link, win::Window& window) {
    if (ValidateNetForm(window)) {
        link.LinkRequest(REQ_WRITE_NET);
    }
}
