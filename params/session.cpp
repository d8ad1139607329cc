#include "params/session.h"

#include "link/link_engine.h"
#include "link/reply.h"
#include "params/net_params.h"
#include "params/run_params.h"
#include "window/window.h"

void WireLinkPeers(std::atomic<bool>& runParamsRead) {
    g_linkPeers.dispatch = DispatchReply;
    g_linkPeers.writeRunData = BuildWriteRunData;
    g_linkPeers.writeNetData = BuildWriteNetData;
    g_linkPeers.decodeRunParams = DecodeRunParams;
    g_linkPeers.decodeNetParams = DecodeNetParams;
    g_linkPeers.runParamsRead = &runParamsRead;
}

void HandleReplyTimer(win::Window& window, const std::function<void(const std::string&)>& showLog) {
    uint32_t pending = g_linkState.pendingCode.load();
    if (const char* message = ReplyTimeoutMessage(pending)) {
        showLog(message);
    }
    window.KillTimer(TIMER_REPLY);
    // A bit set while the reply was awaited goes out now.
    if (g_linkState.pendingCode.compare_exchange_strong(pending, PEND_NONE)) {
        LinkWorkerWake();
    }
}

void RequestNetDownload(win::Window& window) {
    if (ValidateNetForm(window)) {
        LinkRequest(REQ_WRITE_NET);
    }
}
