#pragma once
// The console's main window (template 102). It opens and closes the serial port, turns the
// device buttons into request bits of the link, shows the device state in the status box and
// reply timeouts in the log box, and starts and stops the link worker.
//
// Threads: the handlers run on the window thread. The worker reaches the window through its
// observer, m_replies (the win::Window interface), and sets m_bRunParamsRead.

#include <atomic>
#include <cstdint>
#include <string>

#include "console/console_replies.h"
#include "link/link_engine.h"
#include "params/terminal_params.h"
#include "ui/alarm_dlg.h"
#include "ui/trace_dlg.h"
#include "ui/verification.h"
#include "ui/verify_dlg.h"
#include "ui/win/dialog.h"

class CSerialPort;
class CCascadeDlg;

class CConfigDlg : public win::Dialog {
public:
    CConfigDlg(CSerialPort& port, CCascadeDlg& cascade, win::Dialog* parent = nullptr);

    // Tests shorten the reply timeout with this; 0 restores REPLY_TIMEOUT_MS.
    static void SetReplyTimeoutForTesting(unsigned milliseconds);

    // Arms TIMER_REPLY with the reply timeout in force; other timers as asked.
    void SetTimer(int timerId, unsigned milliseconds) override;

    std::string m_strLog;  // the log box, edit 1019
    CAlarmDlg m_alarmDlg;
    // The running parameters have been read since initialisation; allows button 1041.
    std::atomic<bool> m_bRunParamsRead{false};
    // The console's one line, its terminal's records and what it makes of the replies.
    Link m_link;
    TerminalParams m_terminal;
    ConsoleReplies m_replies;

    // The tool windows of the menus, and what the last verification found.
    CTraceDlg m_traceDlg;
    CVerifyDlg m_verifyDlg;
    Verification::Outcome m_lastVerification;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(win::DataExchange& dx) override;
    void OnCancel() override;
    void OnDestroy() override;
    void OnSysCommand(unsigned commandId) override;

private:
    void OnOpenPort();
    void OnConnect();
    void OnWorkMode();
    void OnClearLog();
    void OnTrimTarget();
    void OnLinkButtons(uintptr_t code);
    // The device buttons and the 设备 menu as the last button-state code and a running
    // verification leave them.
    void ApplyDeviceState();
    void OnOpenProfile();
    void OnVerify(Verification::Mode mode);
    void OnVerificationEnd(const Verification::Outcome& outcome, Verification::Mode mode);
    // The ordinary read and download buttons: their replies always fill the form.
    void OrdinaryRequest(uint32_t bit);
    void OnReplyTimer(int timerId);
    void RefreshPortToolTips();

    CSerialPort& m_port;
    CCascadeDlg& m_cascade;
    uintptr_t m_buttons = 0;  // the last button-state code
    // Sets loaded from a profile since the port was opened; reads are noted by the decoders.
    bool m_netLoaded = false;
    bool m_runLoaded = false;
    Verification::Mode m_verifyMode = Verification::Mode::VerifyOnly;
    Verification m_verify;
};
