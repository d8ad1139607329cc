#include "cli/link_session.h"

#include <chrono>

#include "link/link_engine.h"
#include "link/reply.h"
#include "params/device_params.h"
#include "params/session.h"
#include "window/resource.h"

namespace cli {

namespace {

// The network download is built from the overlaid record, never from the form's texts, so fields
// the profile does not name go back byte for byte. The worker reads it while building the frame.
std::mutex g_netMutex;
NetParamsRecord g_netToWrite;

size_t BuildNetDownload(uint8_t* data) {
    std::lock_guard lock(g_netMutex);
    return BuildWriteNetDataFrom(g_netToWrite, data);
}

// What the boxes of the reply handling say when a step succeeded.
bool IsSuccessBox(const std::string& text) {
    return text.find("成功") != std::string::npos || text.find("复位") != std::string::npos;
}

// Beyond the reply timeout, time for the timer thread and the worker to report it.
constexpr unsigned kGraceMs = 5000;

}  // namespace

void LinkSession::Window::SetTimer(int timerId, unsigned milliseconds) {
    HeadlessWindow::SetTimer(timerId, timerId == TIMER_REPLY ? m_session.m_timeoutMs : milliseconds);
}

void LinkSession::Window::SetText(int id, const std::string& text) {
    HeadlessWindow::SetText(id, text);
    if (id == IDC_STATUS) {
        m_session.Note([&](Events& e) {
            ++e.statuses;
            e.statusText = text;
        });
    }
}

LinkSession::LinkSession(unsigned replyTimeoutMs) : m_timeoutMs(replyTimeoutMs), m_window(*this) {
    m_window.SetComboCount(IDC_RECORD_MODE, 4);
    m_window.SetComboCount(IDC_IP_MODE, 2);
    m_window.OnMessageBox([this](const win::RecordedBox& box) {
        Note([&](Events& e) {
            ++e.boxes;
            e.boxText = box.text;
        });
    });
    m_window.OnTimer([this](int timerId) {
        if (timerId != TIMER_REPLY) {
            return;
        }
        HandleReplyTimer(m_window, [this](const std::string& message) {
            Note([&](Events& e) {
                ++e.timeouts;
                e.timeoutText = message;
            });
        });
    });
    g_pConfigDlg = &m_window;
    ResetDeviceParams();
    LinkReset();
    WireLinkPeers(m_runParamsRead);
    g_linkPeers.writeNetData = BuildNetDownload;
}

LinkSession::~LinkSession() {
    if (m_workerRunning) {
        LinkWorkerRequestStop();
        LinkWorkerStop();
    }
    m_window.KillTimer(TIMER_REPLY);
    g_pConfigDlg = nullptr;
    if (m_port.m_bOpen) {
        m_port.Close();
    }
}

bool LinkSession::Open(const std::string& device) {
    m_port.SetDevice(device);
    m_port.SetParams(0, 8, 0, 0, 4800);
    if (!m_port.Open()) {
        return false;
    }
    LinkWorkerStart(&m_port);
    m_workerRunning = true;
    return true;
}

void LinkSession::Note(const std::function<void(Events&)>& change) {
    {
        std::lock_guard lock(m_mutex);
        change(m_events);
    }
    m_changed.notify_all();
}

Exchange LinkSession::Await(uint32_t request, bool status, unsigned limitMs) {
    std::unique_lock lock(m_mutex);
    const Events before = m_events;
    lock.unlock();
    LinkRequest(request);
    lock.lock();
    Exchange exchange;
    const bool arrived = m_changed.wait_for(lock, std::chrono::milliseconds(limitMs), [&] {
        return (status ? m_events.statuses : m_events.boxes) != (status ? before.statuses : before.boxes) ||
               m_events.timeouts != before.timeouts;
    });
    if (!arrived) {
        exchange.text = "no reply within " + std::to_string(m_timeoutMs) + " ms";
        return exchange;
    }
    if (m_events.timeouts != before.timeouts) {
        exchange.text = m_events.timeoutText;
        return exchange;
    }
    exchange.text = status ? m_events.statusText : m_events.boxText;
    exchange.outcome = IsSuccessBox(exchange.text) ? Exchange::Outcome::Success : Exchange::Outcome::Failure;
    return exchange;
}

Exchange LinkSession::Connect() {
    Exchange e = Await(REQ_CONNECT, true, m_timeoutMs + kGraceMs);
    if (e.outcome == Exchange::Outcome::Timeout) {
        return e;
    }
    const bool ready = e.text.find("设备就绪") != std::string::npos;
    const bool configuring = e.text.find("设备处于配置模式") != std::string::npos;
    e.outcome = ready && configuring ? Exchange::Outcome::Success : Exchange::Outcome::Failure;
    return e;
}

Exchange LinkSession::ReadRun(RunParamsRecord& record) {
    Exchange e = Await(REQ_READ_RUN, false, m_timeoutMs + kGraceMs);
    if (e.outcome == Exchange::Outcome::Success) {
        std::lock_guard lock(g_runParamsMutex);
        record = RunParams;
    }
    return e;
}

Exchange LinkSession::ReadNet(NetParamsRecord& record) {
    Exchange e = Await(REQ_READ_NET, false, m_timeoutMs + kGraceMs);
    if (e.outcome == Exchange::Outcome::Success) {
        // The worker wrote it before the box that woke us; it touches it again only on the next read.
        record = NetParams;
    }
    return e;
}

Exchange LinkSession::WriteRun(const RunParamsRecord& record) {
    {
        std::lock_guard lock(g_runParamsMutex);
        RunParams = record;
    }
    return Await(REQ_WRITE_RUN, false, m_timeoutMs + kGraceMs);
}

Exchange LinkSession::WriteNet(const NetParamsRecord& record) {
    {
        std::lock_guard lock(g_netMutex);
        g_netToWrite = record;
    }
    return Await(REQ_WRITE_NET, false, m_timeoutMs + kGraceMs);
}

Exchange LinkSession::WorkMode() {
    return Await(REQ_WORK_MODE, false, m_timeoutMs);
}

}  // namespace cli
