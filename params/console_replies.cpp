#include "params/console_replies.h"

#include <string>

#include "link/reply.h"
#include "window/resource.h"
#include "window/window.h"

namespace {

// Payload bytes past what arrived read as 0, so a short reply never shows what its checksum or end
// byte happen to be (a missing result is a failure).
uint8_t PayloadByte(const ReplyEvent& event, size_t index) {
    return index < event.payload.size() ? event.payload[index] : 0;
}

}  // namespace

ConsoleReplies::ConsoleReplies(Link& link, win::Window& window, TerminalParams& terminal,
                               std::atomic<bool>& runParamsRead)
    : capture(window), m_link(link), m_window(window), m_terminal(terminal), m_runParamsRead(runParamsRead) {
    link.SetObserver(this);
    link.SetPayloadProvider(CMD_WRITE_RUN,
                            [this](uint8_t* data) { return BuildWriteRunData(m_terminal, data); });
    link.SetPayloadProvider(CMD_WRITE_NET,
                            [this](uint8_t* data) { return BuildWriteNetData(m_window, data); });
}

void ConsoleReplies::OnAwaiting(const CommandInfo&) {
    m_window.SetTimer(TIMER_REPLY, REPLY_TIMEOUT_MS);
}

void ConsoleReplies::OnFrame(const uint8_t*, size_t) {
    // A frame that is no reply is left alone, but it ends like every other good frame.
    if (ReplyVerdict(m_link.State()) != TraceVerdict::Good) {
        StopTimerIfNothingAwaited();
    }
}

void ConsoleReplies::StopTimerIfNothingAwaited() {
    if (m_link.State().pendingCode.load() == PEND_NONE) {
        m_window.KillTimer(TIMER_REPLY);
    }
}

void ConsoleReplies::Post(uintptr_t buttons) {
    m_window.PostMessage(WM_LINK_BUTTONS, buttons, 0);
}

void ConsoleReplies::ShowConnectStatus(const ReplyEvent& event) {
    bool ready = PayloadByte(event, 0) != 0;
    uint8_t mode = PayloadByte(event, 1);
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
    m_window.SetText(IDC_STATUS, text);
}

// Every reply to a known command is acted on, awaited or not, and ends whatever is awaited; the
// console has always shown what the terminal says.
void ConsoleReplies::ActOnReply(const ReplyEvent& event) {
    std::atomic<uint32_t>& pending = m_link.State().pendingCode;
    const uint8_t* payload = event.payload.data();
    const size_t size = event.payload.size();
    switch (event.command) {
        case CMD_CONNECT:
            ShowConnectStatus(event);
            pending.store(PEND_NONE);
            break;
        case CMD_READ_RUN: {
            bool decoded = DecodeRunParams(m_terminal, m_window, payload, size);
            pending.store(PEND_NONE);
            if (decoded) {
                runReadSinceOpen = true;
                m_runParamsRead.store(true);
                m_window.MessageBox("召唤运行参数成功", "上传运行参数", win::Icon::Information);
            } else {
                m_window.MessageBox("召唤运行参数失败", "上传运行参数", win::Icon::Error);
            }
            break;
        }
        case CMD_WRITE_RUN:
            pending.store(PEND_NONE);
            if (PayloadByte(event, 0) != 0) {
                m_window.MessageBox("运行参数下载成功", "下载运行参数", win::Icon::Information);
            } else {
                m_window.MessageBox("运行参数下载失败", "下载运行参数", win::Icon::Error);
            }
            break;
        case CMD_0F:
            pending.store(PEND_NONE);
            break;
        case CMD_READ_NET:
            pending.store(PEND_NONE);
            if (DecodeNetParams(m_terminal, m_window, payload, size)) {
                netReadSinceOpen = true;
                m_window.MessageBox("召唤网络参数成功", "上传网络参数", win::Icon::Information);
            } else {
                m_window.MessageBox("召唤网络参数失败", "上传网络参数", win::Icon::Error);
            }
            break;
        case CMD_WRITE_NET:
            pending.store(PEND_NONE);
            if (PayloadByte(event, 0) != 0) {
                m_window.MessageBox("网络参数下载成功", "下载网络参数", win::Icon::Information);
            } else {
                m_window.MessageBox("网络参数下载失败", "下载网络参数", win::Icon::Error);
            }
            break;
        case CMD_WORK_MODE:
            // Sent without awaiting a reply, so whatever is awaited stays awaited.
            m_window.MessageBox("设备正在复位请稍后。。。", "设备复位", win::Icon::Information);
            break;
        default:
            break;
    }
}

void ConsoleReplies::OnReply(const ReplyEvent& event) {
    // A captured reply is verification's: it ends only the wait it answers, so a reply that comes
    // after its timeout leaves whatever is awaited now alone.
    if (capture.Take(event)) {
        uint32_t awaited = CommandByCode(event.command)->pendingCode;
        if (event.outcome != ReplyOutcome::Unexpected && awaited != PEND_NONE) {
            m_link.State().pendingCode.compare_exchange_strong(awaited, PEND_NONE);
        }
    } else {
        ActOnReply(event);
    }
    // Stopped only after any box is dismissed; a reply timeout during the box finds PEND_NONE.
    StopTimerIfNothingAwaited();
}
