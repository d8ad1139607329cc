#include "console/session.h"

#include "link/link_engine.h"
#include "params/net_params.h"
#include "window/window.h"

namespace {

// A pending code that names no command has its own line, as the 0F request's timeout has.
constexpr const char* kUnknownTimeout = "未知错误超时\r\n";

struct TimeoutText {
    uint8_t command;
    const char* text;
};

// The log-box line for each command that awaits a reply.
constexpr TimeoutText kTimeoutTexts[] = {
    {CMD_0F, kUnknownTimeout},
    {CMD_CONNECT, "连接设备应答超时\r\n"},
    {CMD_READ_RUN, "查询运行参数应答超时\r\n"},
    {CMD_WRITE_RUN, "下载运行参数应答超时\r\n"},
    {CMD_READ_NET, "查询网络参数应答超时\r\n"},
    {CMD_WRITE_NET, "下载网络参数应答超时\r\n"},
};

}  // namespace

const char* ReplyTimeoutMessage(uint32_t pendingCode) {
    if (pendingCode == PEND_NONE) {
        return nullptr;
    }
    const CommandInfo* command = CommandByPending(pendingCode);
    for (const TimeoutText& row : kTimeoutTexts) {
        if (command != nullptr && row.command == command->code) {
            return row.text;
        }
    }
    return kUnknownTimeout;
}

void HandleReplyTimer(Link& link, win::Window& window,
                      const std::function<void(const std::string&)>& showLog) {
    const uint32_t pending = link.Awaited();
    if (const char* message = ReplyTimeoutMessage(pending)) {
        showLog(message);
    }
    window.KillTimer(TIMER_REPLY);
    // Ending the wait wakes the worker: a bit set while the reply was awaited goes out now.
    link.EndWait(pending);
}

void RequestNetDownload(Link& link, win::Window& window) {
    if (ValidateNetForm(window)) {
        link.LinkRequest(REQ_WRITE_NET);
    }
}
