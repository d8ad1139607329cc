#include "link/reply.h"

#include <string>
#include <vector>

#include "link/commands.h"
#include "window/resource.h"
#include "window/window.h"

namespace {

// DATA bytes past L are not part of the reply; they read as 0, so a short reply never shows what
// its checksum or end byte happen to be (a missing tag is not the tag, a missing result is a failure).
uint8_t DataByte(const LinkState& state, size_t index) {
    size_t length = state.rxBuffer[FRAME_LENGTH_OFFSET];
    return index < length ? state.rxBuffer[FRAME_DATA_OFFSET + index] : 0;
}

void Post(uintptr_t buttons) {
    if (g_pConfigDlg != nullptr) {
        g_pConfigDlg->PostMessage(WM_LINK_BUTTONS, buttons, 0);
    }
}

void Box(const char* text, const char* caption, win::Icon icon) {
    if (g_pConfigDlg != nullptr) {
        g_pConfigDlg->MessageBox(text, caption, icon);
    }
}

void ShowConnectStatus(const LinkState& state) {
    bool ready = DataByte(state, 2) != 0;
    uint8_t mode = DataByte(state, 3);
    std::string text = "设备已连接";
    if (ready) {
        text += "\r\n设备就绪";
    } else {
        text += "\r\n设备未就绪";
        Post(LINK_BUTTONS_CONNECT_ONLY);
    }
    if (mode == 0) {
        text += " \r\n设备处于工作模式";
        if (ready) {
            Post(LINK_BUTTONS_CONNECT_ONLY);
        }
    } else if (mode == 1) {
        text += " \r\n设备处于配置模式";
        if (ready) {
            Post(LINK_BUTTONS_ALL);
        }
    } else {
        text += " \r\n设备处于异常模式";
    }
    if (g_pConfigDlg != nullptr) {
        g_pConfigDlg->SetText(IDC_STATUS, text);
    }
}

// The payload starts at DATA[2]; its size is what arrived of it. A decoder not wired up fails.
bool Decode(bool (*decoder)(const uint8_t*, size_t), const LinkState& state) {
    size_t length = state.rxBuffer[FRAME_LENGTH_OFFSET];
    size_t size = length >= 2 ? length - 2 : 0;
    return decoder != nullptr && decoder(state.rxBuffer + FRAME_DATA_OFFSET + 2, size);
}

void ActOnReply(LinkState& state, uint8_t code) {
    switch (code) {
        case CMD_CONNECT:
            ShowConnectStatus(state);
            state.pendingCode.store(PEND_NONE);
            break;
        case CMD_READ_RUN: {
            bool decoded = Decode(g_linkPeers.decodeRunParams, state);
            state.pendingCode.store(PEND_NONE);
            if (decoded && g_linkPeers.runParamsRead != nullptr) {
                g_linkPeers.runParamsRead->store(true);
            }
            if (decoded) {
                Box("召唤运行参数成功", "上传运行参数", win::Icon::Information);
            } else {
                Box("召唤运行参数失败", "上传运行参数", win::Icon::Error);
            }
            break;
        }
        case CMD_WRITE_RUN:
            state.pendingCode.store(PEND_NONE);
            if (DataByte(state, 2) != 0) {
                Box("运行参数下载成功", "下载运行参数", win::Icon::Information);
            } else {
                Box("运行参数下载失败", "下载运行参数", win::Icon::Error);
            }
            break;
        case CMD_0F:
            state.pendingCode.store(PEND_NONE);
            break;
        case CMD_READ_NET: {
            state.pendingCode.store(PEND_NONE);
            if (Decode(g_linkPeers.decodeNetParams, state)) {
                Box("召唤网络参数成功", "上传网络参数", win::Icon::Information);
            } else {
                Box("召唤网络参数失败", "上传网络参数", win::Icon::Error);
            }
            break;
        }
        case CMD_WRITE_NET:
            state.pendingCode.store(PEND_NONE);
            if (DataByte(state, 2) != 0) {
                Box("网络参数下载成功", "下载网络参数", win::Icon::Information);
            } else {
                Box("网络参数下载失败", "下载网络参数", win::Icon::Error);
            }
            break;
        case CMD_WORK_MODE:
            // Sent without awaiting a reply, so whatever is awaited stays awaited.
            Box("设备正在复位请稍后。。。", "设备复位", win::Icon::Information);
            break;
        default:
            break;
    }
}

// The pending code a reply to `code` answers; PEND_NONE for a command sent without awaiting one.
uint32_t PendingCodeOf(uint8_t code) {
    const CommandInfo* command = CommandByCode(code);
    return command != nullptr ? command->pendingCode : PEND_NONE;
}

// The payload as it arrived, DATA[2] on.
std::vector<uint8_t> PayloadOf(const LinkState& state) {
    const size_t length = state.rxBuffer[FRAME_LENGTH_OFFSET];
    const uint8_t* payload = state.rxBuffer + FRAME_DATA_OFFSET + 2;
    return length > 2 ? std::vector<uint8_t>(payload, payload + (length - 2)) : std::vector<uint8_t>{};
}

// Only the reply awaited is acted on, and it ends the wait; any other one leaves the pending code
// alone, so a stale or duplicated reply can never complete a later request.
ReplyEvent MakeEvent(LinkState& state, const CommandInfo& command) {
    ReplyEvent event;
    event.command = command.code;
    event.payload = PayloadOf(state);
    uint32_t awaited = command.pendingCode;
    if (awaited != PEND_NONE && !state.pendingCode.compare_exchange_strong(awaited, PEND_NONE)) {
        return event;
    }
    if (event.payload.size() < command.replyPayloadSize) {
        event.outcome = ReplyOutcome::Undecodable;
        return event;
    }
    event.outcome = ReplyOutcome::Ok;
    if (command.code == CMD_CONNECT) {
        event.ready = event.payload[0] != 0;
        event.mode = event.payload[1];
    } else if ((command.code == CMD_WRITE_RUN || command.code == CMD_WRITE_NET) && event.payload[0] == 0) {
        event.outcome = ReplyOutcome::Refused;
    }
    return event;
}

}  // namespace

TraceVerdict ReplyVerdict(const LinkState& state) {
    if (DataByte(state, 1) != DATA_TAG) {
        return TraceVerdict::WrongTag;
    }
    return CommandByCode(DataByte(state, 0)) != nullptr ? TraceVerdict::Good : TraceVerdict::UnknownCommand;
}

void DispatchReply(LinkState& state) {
    if (ReplyVerdict(state) == TraceVerdict::Good) {
        const uint8_t code = DataByte(state, 0);
        if (g_linkPeers.onReply) {
            g_linkPeers.onReply(MakeEvent(state, *CommandByCode(code)));
        } else if (g_linkPeers.captureReply != nullptr &&
                   g_linkPeers.captureReply(state.rxBuffer + FRAME_DATA_OFFSET,
                                            state.rxBuffer[FRAME_LENGTH_OFFSET])) {
            // A reply that comes after its timeout finds another request awaited, or none, and
            // leaves that alone.
            uint32_t awaited = PendingCodeOf(code);
            state.pendingCode.compare_exchange_strong(awaited, PEND_NONE);
        } else {
            ActOnReply(state, code);
        }
    }
    // Stopped only after any box is dismissed; a reply timeout during the box finds PEND_NONE.
    if (state.pendingCode.load() == PEND_NONE && g_pConfigDlg != nullptr) {
        g_pConfigDlg->KillTimer(TIMER_REPLY);
    }
}

const char* ReplyTimeoutMessage(uint32_t pendingCode) {
    if (pendingCode == PEND_NONE) {
        return nullptr;
    }
    const CommandInfo* command = CommandByPending(pendingCode);
    return command != nullptr ? command->timeoutMessage : "未知错误超时\r\n";
}
