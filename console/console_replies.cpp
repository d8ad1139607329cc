#include "console/console_replies.h"

#include <string>

#include "console/session.h"
#include "window/resource.h"
#include "window/window.h"

namespace {

// A download's result byte; one the payload lacks reads as 0, a failure, so a short reply never shows
// what its checksum or end byte happen to be.
uint8_t ResultByte(const ReplyEvent& event) {
    return event.payload.empty() ? 0 : event.payload[0];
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

void ConsoleReplies::OnFrame(const uint8_t*, size_t, const FrameJudgement& judgement) {
    // A frame that is no reply is left alone, but it ends like every other good frame.
    if (judgement.verdict != TraceVerdict::Good) {
        StopTimerIfNothingAwaited();
    }
}

void ConsoleReplies::StopTimerIfNothingAwaited() {
    if (m_link.Awaited() == PEND_NONE) {
        m_window.KillTimer(TIMER_REPLY);
    }
}

void ConsoleReplies::EndWhateverIsAwaited() {
    m_link.EndWait(m_link.Awaited());
}

void ConsoleReplies::Post(uintptr_t buttons) {
    m_window.PostMessage(WM_LINK_BUTTONS, buttons, 0);
}

void ConsoleReplies::ShowConnectStatus(const ReplyEvent& event) {
    const bool ready = event.ready;
    const uint8_t mode = event.mode;
    std::string text = "设备已连接";
    if (ready) {
        text += "\r\n设备就绪";
    } else {
        text += "\r\n设备未就绪";
        Post(LINK_BUTTONS_CONNECT_ONLY);
    }
    if (mode == MODE_WORK) {
        text += " \r\n设备处于工作模式";
        if (ready) {
            Post(LINK_BUTTONS_CONNECT_ONLY);
        }
    } else if (mode == MODE_CONFIG) {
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
// console has always shown what the terminal says. Connect's is OnReply's own.
void ConsoleReplies::ActOnReply(const ReplyEvent& event) {
    const uint8_t* payload = event.payload.data();
    const size_t size = event.payload.size();
    switch (event.command) {
        case CMD_READ_RUN: {
            bool decoded = DecodeRunParams(m_terminal, m_window, payload, size);
            EndWhateverIsAwaited();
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
            EndWhateverIsAwaited();
            if (ResultByte(event) != 0) {
                m_window.MessageBox("运行参数下载成功", "下载运行参数", win::Icon::Information);
            } else {
                m_window.MessageBox("运行参数下载失败", "下载运行参数", win::Icon::Error);
            }
            break;
        case CMD_0F:
            EndWhateverIsAwaited();
            break;
        case CMD_READ_NET:
            EndWhateverIsAwaited();
            if (DecodeNetParams(m_terminal, m_window, payload, size)) {
                netReadSinceOpen = true;
                m_window.MessageBox("召唤网络参数成功", "上传网络参数", win::Icon::Information);
            } else {
                m_window.MessageBox("召唤网络参数失败", "上传网络参数", win::Icon::Error);
            }
            break;
        case CMD_WRITE_NET:
            EndWhateverIsAwaited();
            if (ResultByte(event) != 0) {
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
        if (event.outcome != ReplyOutcome::Unexpected) {
            m_link.EndWait(CommandByCode(event.command)->pendingCode);
        }
    } else if (event.command == CMD_CONNECT) {
        // No box follows: the status, the end of the wait and the timer's stop cross to the window
        // once, not twice, and a request asked for meanwhile goes out a round trip sooner (under
        // Wine a round trip to the window thread takes one to two milliseconds).
        m_window.Batch([&] {
            ShowConnectStatus(event);
            EndWhateverIsAwaited();
            StopTimerIfNothingAwaited();
        });
        return;
    } else {
        ActOnReply(event);
    }
    // Stopped only after any box is dismissed; a reply timeout during the box finds PEND_NONE.
    StopTimerIfNothingAwaited();
}
