#include "ui/config_dlg.h"

#include <algorithm>

#include "link/link_engine.h"
#include "link/reply.h"
#include "params/device_params.h"
#include "params/form_text.h"
#include "params/run_params.h"
#include "params/session.h"
#include "serial/serial_port.h"
#include "ui/about_dlg.h"
#include "ui/cascade_dlg.h"
#include "ui/port_help.h"
#include "ui/strings.h"
#include "ui/templates.h"
#include "window/resource.h"

namespace {

constexpr const char* kNotConnected = "设备未连接";

// The six device buttons, in the order the button-state codes set them.
constexpr int kDeviceButtons[] = {IDC_READ_NET,  IDC_WRITE_NET, IDC_READ_RUN,
                                  IDC_WRITE_RUN, IDC_CONNECT,   IDC_WORK_MODE};

// Disabled at initialisation, in this order: the device buttons and hidden buttons that the
// template already has disabled.
constexpr int kDisabledAtInit[] = {IDC_READ_NET,  IDC_TRIM_TARGET, IDC_SET_1005,  IDC_SET_1011,
                                   IDC_SET_1016,  IDC_READ_RUN,    IDC_WRITE_RUN, IDC_CONFIG_MODE,
                                   IDC_WORK_MODE, IDC_RESTART,     IDC_CONNECT,   IDC_ALARM_PARAMS,
                                   IDC_WRITE_NET};

// Hidden buttons of the template that have no action.
constexpr int kInertButtons[] = {IDC_SET_1005, IDC_SET_1011, IDC_SET_1016, IDC_CONFIG_MODE,
                                 IDC_AP_STA,   IDC_STA,      IDC_ONE_KEY};

std::atomic<unsigned> g_replyTimeoutForTesting{0};

int PortListSize() {
    const auto& controls = g_templateConfig.controls;
    auto list = std::find_if(controls.begin(), controls.end(),
                             [](const win::ControlTemplate& c) { return c.id == IDC_PORT_LIST; });
    return list == controls.end() ? 0 : static_cast<int>(list->items.size());
}

}  // namespace

CConfigDlg::CConfigDlg(CSerialPort& port, CCascadeDlg& cascade, win::Dialog* parent)
    : win::Dialog(g_templateConfig, parent), m_port(port), m_cascade(cascade) {
    OnMessage(WM_LINK_BUTTONS, [this](uintptr_t code, intptr_t) { OnLinkButtons(code); });
    OnTimer([this](int timerId) { OnReplyTimer(timerId); });
    OnCommand(IDC_OPEN_PORT, [this] { OnOpenPort(); });
    OnCommand(IDC_CONNECT, [this] { OnConnect(); });
    OnCommand(IDC_READ_RUN, [] { LinkRequest(REQ_READ_RUN); });
    OnCommand(IDC_WRITE_RUN, [this] { OnConfigureRunParams(*this, m_bRunParamsRead); });
    OnCommand(IDC_WORK_MODE, [this] { OnWorkMode(); });
    OnCommand(IDC_READ_NET, [] { LinkRequest(REQ_READ_NET); });
    OnCommand(IDC_WRITE_NET, [this] { RequestNetDownload(*this); });
    OnCommand(IDC_CLEAR_LOG, [this] { OnClearLog(); });
    OnCommand(IDC_TRIM_TARGET, [this] { OnTrimTarget(); });
    OnCommand(IDC_RESTART, [this] {
        LinkRequest(REQ_WORK_MODE);
        PostMessage(WM_LINK_BUTTONS, LINK_BUTTONS_WORK_MODE, 0);
    });
    OnCommand(IDC_CASCADE_CHECK, [this] { Enable(IDC_LAN_SETTINGS, GetCheck(IDC_CASCADE_CHECK) == 1); });
    OnCommand(IDC_LAN_SETTINGS, [this] { RunCascadeDialog(m_cascade, *this); });
    OnCommand(IDC_ALARM_PARAMS, [this] { m_alarmDlg.DoModal(); });
    for (int id : kInertButtons) {
        OnCommand(id, [] {});
    }
    OnComboDropDown(IDC_PORT_LIST, [this] { RefreshPortToolTips(); });
    // Enter after typing a value must not throw away the form and the open session.
    SetEnterEndsDialog(false);
}

void CConfigDlg::SetReplyTimeoutForTesting(unsigned milliseconds) {
    g_replyTimeoutForTesting = milliseconds;
}

void CConfigDlg::SetTimer(int timerId, unsigned milliseconds) {
    unsigned shortened = g_replyTimeoutForTesting;
    win::Dialog::SetTimer(timerId, timerId == TIMER_REPLY && shortened != 0 ? shortened : milliseconds);
}

bool CConfigDlg::OnInitDialog() {
    if (std::string about = LoadResString(IDS_ABOUTBOX); !about.empty()) {
        AppendWindowMenuItem(IDM_ABOUTBOX, about);
    }
    g_pConfigDlg = this;
    SetText(IDC_STATUS, kNotConnected);
    ResetDeviceParams();
    LinkStep(0, &m_port);
    for (int id : kDisabledAtInit) {
        Enable(id, false);
    }
    m_bRunParamsRead = false;
    WireLinkPeers(m_bRunParamsRead);
    LinkWorkerStart(&m_port);
    return true;
}

void CConfigDlg::DoDataExchange(win::DataExchange& dx) {
    dx.Text(IDC_LOG, m_strLog);
}

void CConfigDlg::OnCancel() {
    // A result box the worker is waiting in would keep the modal run alive after the window has
    // ended; closing it releases the worker too. The stop comes first, so nothing the worker
    // builds from the blanks of cancelled control reads goes out.
    LinkWorkerRequestStop();
    CancelCrossThreadCalls();
    win::Dialog::OnCancel();
}

void CConfigDlg::OnDestroy() {
    // A worker waiting on this window returns at once, so joining it cannot deadlock; only then
    // is the pointer it reads cleared and the port released under no running Read or Write.
    LinkWorkerRequestStop();
    CancelCrossThreadCalls();
    LinkWorkerStop();
    g_pConfigDlg = nullptr;
    if (m_port.m_bOpen) {
        m_port.Close();
    }
}

void CConfigDlg::OnSysCommand(unsigned commandId) {
    if ((commandId & ~0xFu) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    }
}

void CConfigDlg::OnOpenPort() {
    int index = GetCurSel(IDC_PORT_LIST);
    if (m_port.m_bOpen) {
        m_port.Close();
        SetText(IDC_OPEN_PORT, "打开串口");
        Enable(IDC_PORT_LIST, true);
        SetText(IDC_STATUS, kNotConnected);
        PostMessage(WM_LINK_BUTTONS, LINK_BUTTONS_NONE, 0);
        return;
    }
    auto portNumber = static_cast<uint8_t>(index + 1);
    m_port.SetParams(portNumber, 8, 0, 0, 4800);
    if (m_port.Open()) {
        SetText(IDC_OPEN_PORT, "关闭串口");
        Enable(IDC_PORT_LIST, false);
        Enable(IDC_CONNECT, true);
        return;
    }
    Enable(IDC_PORT_LIST, true);
    OpenFailureFacts facts =
        GatherOpenFailureFacts(portNumber, m_port.LastOpenFailure(), m_port.LastOpenDevice());
    MessageBoxWithDetails("串口打开失败", "串口提示", win::Icon::Error, OpenFailureDetails(facts));
    PostMessage(WM_LINK_BUTTONS, LINK_BUTTONS_NONE, 0);
}

void CConfigDlg::OnConnect() {
    SetText(IDC_STATUS, kNotConnected);
    LinkRequest(REQ_CONNECT);
}

void CConfigDlg::OnWorkMode() {
    LinkRequest(REQ_WORK_MODE);
    SetText(IDC_STATUS, kNotConnected);
    PostMessage(WM_LINK_BUTTONS, LINK_BUTTONS_WORK_MODE, 0);
}

void CConfigDlg::OnClearLog() {
    m_strLog.clear();
    UpdateData(false);
}

void CConfigDlg::OnTrimTarget() {
    for (int id : {IDC_TARGET_PORT, IDC_TARGET_HOST}) {
        SetText(id, std::string(TrimBlanks(GetText(id))));
    }
}

void CConfigDlg::OnLinkButtons(uintptr_t code) {
    for (int id : kDeviceButtons) {
        bool connectOnly = code == LINK_BUTTONS_WORK_MODE || code == LINK_BUTTONS_CONNECT_ONLY;
        Enable(id, code == LINK_BUTTONS_ALL || (connectOnly && id == IDC_CONNECT));
    }
}

void CConfigDlg::OnReplyTimer(int timerId) {
    if (timerId != TIMER_REPLY) {
        return;
    }
    HandleReplyTimer(*this, [this](const std::string& message) {
        m_strLog = message;
        UpdateData(false);
    });
}

void CConfigDlg::RefreshPortToolTips() {
    for (int index = 0; index < PortListSize(); ++index) {
        auto n = static_cast<unsigned>(index + 1);
        SetComboItemToolTip(IDC_PORT_LIST, index, ComToolTip(n, ComDevicePath(n)));
    }
}
