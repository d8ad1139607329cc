/*
 * Runs the main configuration dialog, which routes controls, menu items, timer ticks and posted
 * messages to the link worker m_link, the reply state m_replies, and the verification m_verify.
 * m_buttons holds the latest button-state code, and ApplyDeviceState turns it, together with
 * whether a verification is running, into the enabled state of the device buttons and verification
 * menu items. Whether each parameter set was read or loaded since the port opened decides what a
 * verification covers, and opening or closing the port clears those flags. Closing and destruction
 * stop the worker before anything else is torn down.
 */
#include "ui/config_dlg.h"

#include <algorithm>

#include "console/device_params.h"
#include "console/port_texts.h"
#include "console/session.h"
#include "params/form_text.h"
#include "params/net_params.h"
#include "params/run_params.h"
#include "serial/serial_port.h"
#include "ui/about_dlg.h"
#include "ui/cascade_dlg.h"
#include "ui/profile_menu.h"
#include "ui/strings.h"
#include "ui/templates.h"
#include "window/resource.h"

namespace {

// This status text is shown at initialisation, after the port closes, and when a connect or
// work-mode request goes out.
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

// Zero leaves every timer at the interval its caller asks for; any other value replaces only
// TIMER_REPLY's interval.
std::atomic<unsigned> g_replyTimeoutForTesting{0};

// A CRLF comes before each line, so a non-empty result starts with a line break: {"a","b"} gives
// "\r\na\r\nb", and an empty list gives "".
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "\r\n" + line;
    }
    return text;
}

// Counts the items of the port list in the template, or 0 when the template has no such control.
int PortListSize() {
    const auto& controls = g_templateConfig.controls;
    auto list = std::find_if(controls.begin(), controls.end(),
                             [](const win::ControlTemplate& c) { return c.id == IDC_PORT_LIST; });
    return list == controls.end() ? 0 : static_cast<int>(list->items.size());
}

}  // namespace

CConfigDlg::CConfigDlg(CSerialPort& port, CCascadeDlg& cascade, win::Dialog* parent)
    : win::Dialog(g_templateConfig, parent),
      m_replies(m_link, *this, m_terminal, m_bRunParamsRead),
      m_traceDlg(m_link),
      m_port(port),
      m_cascade(cascade),
      m_verify(*this, m_link, m_terminal, m_replies.capture,
               [this](const Verification::Outcome& outcome) { OnVerificationEnd(outcome, m_verifyMode); }) {
    // The button-state code arrives in the message's first parameter.
    OnMessage(WM_LINK_BUTTONS, [this](uintptr_t code, intptr_t) { OnLinkButtons(code); });
    OnMessage(WM_CAPTURED_REPLY,
              [this](uintptr_t step, intptr_t) { m_verify.OnCapturedReply(uint32_t(step)); });
    OnTimer([this](int timerId) { OnReplyTimer(timerId); });
    OnCommand(IDC_OPEN_PORT, [this] { OnOpenPort(); });
    OnCommand(IDC_CONNECT, [this] { OnConnect(); });
    OnCommand(IDC_READ_RUN, [this] { OrdinaryRequest(REQ_READ_RUN); });
    // Like OrdinaryRequest, the write handlers disarm the reply capture before the request goes
    // out.
    OnCommand(IDC_WRITE_RUN, [this] {
        m_replies.capture.Disarm();
        OnConfigureRunParams(*this, m_link, m_terminal, m_bRunParamsRead);
    });
    OnCommand(IDC_WORK_MODE, [this] { OnWorkMode(); });
    OnCommand(IDC_READ_NET, [this] { OrdinaryRequest(REQ_READ_NET); });
    OnCommand(IDC_WRITE_NET, [this] {
        m_replies.capture.Disarm();
        RequestNetDownload(m_link, *this);
    });
    OnCommand(IDC_CLEAR_LOG, [this] { OnClearLog(); });
    OnCommand(IDC_TRIM_TARGET, [this] { OnTrimTarget(); });
    // Sends the same request as the work-mode button but leaves the status text as it is.
    OnCommand(IDC_RESTART, [this] {
        m_link.LinkRequest(REQ_WORK_MODE);
        PostMessage(WM_LINK_BUTTONS, LINK_BUTTONS_WORK_MODE, 0);
    });
    // Only check state 1 enables the LAN settings button; any other state disables it.
    OnCommand(IDC_CASCADE_CHECK, [this] { Enable(IDC_LAN_SETTINGS, GetCheck(IDC_CASCADE_CHECK) == 1); });
    OnCommand(IDC_LAN_SETTINGS, [this] { RunCascadeDialog(m_cascade, *this); });
    OnCommand(IDC_ALARM_PARAMS, [this] { m_alarmDlg.DoModal(); });
    // The inert buttons get empty handlers so that pressing them does nothing.
    for (int id : kInertButtons) {
        OnCommand(id, [] {});
    }
    OnComboDropDown(IDC_PORT_LIST, [this] { RefreshPortToolTips(); });
    OnCommand(ID_FILE_OPEN_PROFILE, [this] { OnOpenProfile(); });
    OnCommand(ID_FILE_SAVE_PROFILE, [this] { SaveProfile(*this); });
    OnCommand(ID_APP_EXIT, [this] { OnCancel(); });
    OnCommand(ID_DEVICE_VERIFY, [this] { OnVerify(Verification::Mode::VerifyOnly); });
    OnCommand(ID_DEVICE_WRITE_VERIFY, [this] { OnVerify(Verification::Mode::DownloadAndVerify); });
    OnCommand(ID_TOOLS_TRACE, [this] { m_traceDlg.Open(); });
    OnCommand(ID_HELP_ABOUT, [] {
        CAboutDlg about;
        about.DoModal();
    });
    // Enter after typing a value must not throw away the form and the open session.
    SetEnterEndsDialog(false);
}

void CConfigDlg::SetReplyTimeoutForTesting(unsigned milliseconds) {
    g_replyTimeoutForTesting = milliseconds;
}

// Only TIMER_REPLY is shortened: after SetReplyTimeoutForTesting(50), a reply timer asked for 3000
// ms runs 50 ms, while other timers keep their intervals.
void CConfigDlg::SetTimer(int timerId, unsigned milliseconds) {
    unsigned shortened = g_replyTimeoutForTesting;
    win::Dialog::SetTimer(timerId, timerId == TIMER_REPLY && shortened != 0 ? shortened : milliseconds);
}

bool CConfigDlg::OnInitDialog() {
    // The about item is added to the window menu only when the resource string is not empty.
    if (std::string about = LoadResString(IDS_ABOUTBOX); !about.empty()) {
        AppendWindowMenuItem(IDM_ABOUTBOX, about);
    }
    SetText(IDC_STATUS, kNotConnected);
    ResetDeviceParams(m_terminal);
    m_link.LinkReset();
    for (int id : kDisabledAtInit) {
        Enable(id, false);
    }
    m_bRunParamsRead = false;
    m_replies.capture.Disarm();
    m_replies.netReadSinceOpen = false;
    m_replies.runReadSinceOpen = false;
    // The worker starts last, after the parameters, link, buttons and read flags have been reset.
    m_link.Start(&m_port);
    return true;
}

void CConfigDlg::DoDataExchange(win::DataExchange& dx) {
    // UpdateData(false) copies m_strLog into the log edit through this binding.
    dx.Text(IDC_LOG, m_strLog);
}

void CConfigDlg::OnCancel() {
    // A result box the worker is waiting in would keep the modal run alive after the window has
    // ended; closing it releases the worker too. The stop comes first, so nothing the worker
    // builds from the blanks of cancelled control reads goes out.
    m_link.RequestStop();
    CancelCrossThreadCalls();
    win::Dialog::OnCancel();
}

void CConfigDlg::OnDestroy() {
    // A worker waiting on this window returns at once, so joining it cannot deadlock; only then
    // is the port released under no running Read or Write.
    m_link.RequestStop();
    CancelCrossThreadCalls();
    m_link.Stop();
    m_verify.Abort();
    m_traceDlg.DestroyWindow();
    m_verifyDlg.DestroyWindow();
    if (m_port.m_bOpen) {
        m_port.Close();
    }
}

void CConfigDlg::OnSysCommand(unsigned commandId) {
    // The low four bits are masked off, as the system sets them within system command ids.
    if ((commandId & ~0xFu) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    }
}

// Pressing the button closes an open port or opens a closed one, and either way it first clears
// the read and load flags and aborts any verification.
void CConfigDlg::OnOpenPort() {
    int index = GetCurSel(IDC_PORT_LIST);
    // Reads and loads count from the opening of a port; a verification ends with its port.
    m_verify.Abort();
    m_replies.netReadSinceOpen = false;
    m_replies.runReadSinceOpen = false;
    m_netLoaded = false;
    m_runLoaded = false;
    if (m_port.m_bOpen) {
        m_port.Close();
        SetText(IDC_OPEN_PORT, "打开串口");
        Enable(IDC_PORT_LIST, true);
        SetText(IDC_STATUS, kNotConnected);
        // The NONE code goes through OnLinkButtons like any other, so m_buttons and every device
        // button change together.
        PostMessage(WM_LINK_BUTTONS, LINK_BUTTONS_NONE, 0);
        return;
    }
    // List index 0 is port 1: selecting the third entry (index 2) opens port 3.
    auto portNumber = static_cast<uint8_t>(index + 1);
    m_port.SetParams(portNumber, 8, 0, 0, 4800);
    if (m_port.Open()) {
        SetText(IDC_OPEN_PORT, "关闭串口");
        Enable(IDC_PORT_LIST, false);
        // Only connect is enabled on opening; the other device buttons wait for a button-state
        // code.
        Enable(IDC_CONNECT, true);
        return;
    }
    Enable(IDC_PORT_LIST, true);
    // The facts come from the port's last failed open and its device, and they go into the details
    // of the error box.
    OpenFailureFacts facts =
        GatherOpenFailureFacts(portNumber, m_port.LastOpenFailure(), m_port.LastOpenDevice());
    MessageBoxWithDetails("串口打开失败", "串口提示", win::Icon::Error, OpenFailureDetails(facts));
    PostMessage(WM_LINK_BUTTONS, LINK_BUTTONS_NONE, 0);
}

void CConfigDlg::OnConnect() {
    SetText(IDC_STATUS, kNotConnected);
    m_link.LinkRequest(REQ_CONNECT);
}

void CConfigDlg::OnWorkMode() {
    m_link.LinkRequest(REQ_WORK_MODE);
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
    m_buttons = code;
    ApplyDeviceState();
}

void CConfigDlg::ApplyDeviceState() {
    // While a verification runs no other request may slip between its steps.
    const bool verifying = m_verify.Running();
    for (int id : kDeviceButtons) {
        bool connectOnly = m_buttons == LINK_BUTTONS_WORK_MODE || m_buttons == LINK_BUTTONS_CONNECT_ONLY;
        // LINK_BUTTONS_ALL enables all six; WORK_MODE or CONNECT_ONLY enables only connect; any
        // other code, or a running verification, disables all six.
        Enable(id, !verifying && (m_buttons == LINK_BUTTONS_ALL || (connectOnly && id == IDC_CONNECT)));
    }
    for (int id : {ID_DEVICE_VERIFY, ID_DEVICE_WRITE_VERIFY}) {
        EnableMenuItem(id, !verifying && m_buttons == LINK_BUTTONS_ALL);
    }
}

void CConfigDlg::OrdinaryRequest(uint32_t bit) {
    m_replies.capture.Disarm();
    m_link.LinkRequest(bit);
}

void CConfigDlg::OnOpenProfile() {
    std::optional<LoadedSets> loaded =
        OpenProfile(*this, m_replies.netReadSinceOpen, m_replies.runReadSinceOpen);
    if (loaded) {
        // The flags only accumulate: a profile with only network values leaves m_runLoaded as it
        // was, and a cancelled open (nullopt) changes nothing, until the next port open or close
        // clears them.
        m_netLoaded = m_netLoaded || loaded->network;
        m_runLoaded = m_runLoaded || loaded->running;
    }
}

void CConfigDlg::OnVerify(Verification::Mode mode) {
    if (m_verify.Running() || m_buttons != LINK_BUTTONS_ALL) {
        return;
    }
    // A set is in scope when it was read from the device or loaded from a profile since the port
    // opened.
    Verification::Scope scope{m_replies.netReadSinceOpen || m_netLoaded,
                              m_replies.runReadSinceOpen || m_runLoaded};
    m_verifyMode = mode;
    // The differences window of an earlier verification is closed before a new one starts.
    m_verifyDlg.DestroyWindow();
    // Buttons are re-evaluated only when Start succeeds, and they stay disabled while it runs.
    if (m_verify.Start(mode, scope, m_bRunParamsRead)) {
        ApplyDeviceState();
    }
}

void CConfigDlg::OnVerificationEnd(const Verification::Outcome& outcome, Verification::Mode mode) {
    m_lastVerification = outcome;
    ApplyDeviceState();
    const char* caption = Verification::Caption(mode);
    // A failure shows its text along with the steps completed; no differences gives an information
    // box; otherwise three differences, say, give the caption, "：3项设备参数与表单不一致" and one line for
    // each step.
    if (!outcome.failure.empty()) {
        std::string text = outcome.failure;
        if (!outcome.steps.empty()) {
            text += "\r\n\r\n已完成的步骤：" + Joined(outcome.steps);
        }
        MessageBox(text, caption, win::Icon::Error);
    } else if (outcome.differences.empty()) {
        MessageBox("设备参数与表单一致", caption, win::Icon::Information);
    } else {
        std::string summary = std::string(caption) + "：" + std::to_string(outcome.differences.size()) +
                              "项设备参数与表单不一致" + Joined(outcome.steps);
        m_verifyDlg.Show(summary, outcome.differences);
    }
}

void CConfigDlg::OnReplyTimer(int timerId) {
    if (timerId != TIMER_REPLY) {
        return;
    }
    // The awaited requests are read before HandleReplyTimer runs, so the verification gets those
    // awaited when the timer fired.
    const uint32_t pending = m_link.Awaited();
    HandleReplyTimer(m_link, *this, [this](const std::string& message) {
        // The timeout message replaces the whole log instead of adding to it.
        m_strLog = message;
        UpdateData(false);
    });
    m_verify.OnTimeout(pending);
}

void CConfigDlg::RefreshPortToolTips() {
    // Runs on every drop-down, so each item's tooltip reflects the port as it is now; item i
    // describes port i + 1.
    for (int index = 0; index < PortListSize(); ++index) {
        auto n = static_cast<unsigned>(index + 1);
        SetComboItemToolTip(IDC_PORT_LIST, index, ComToolTip(n, ComDevicePath(n)));
    }
}
