#pragma once
// A dialog built from a template, run modally, with a message map from control id or message
// to handler. Plain C++ header: the toolkit lives behind Impl, so params/ can define a dialog
// without including Qt.
//
// Threads: DoModal, EndDialog, the handlers and UpdateData belong to the window thread. The
// Window interface may be used from any thread (see window.h).

#include <functional>
#include <memory>
#include <string>

#include "ui/win/dialog_template.h"
#include "window/window.h"

namespace win {

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    Icon icon;
    std::string details;  // shown on request under the text; empty for none
};

// How message boxes are presented. Tests install one that records the request and answers OK
// at once; an empty function restores the real box. Called on the window thread.
using MessageBoxPresenter = std::function<void(const MessageBoxRequest&)>;
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

// Exchanges member values with controls, like the framework's data exchange.
class DataExchange {
public:
    DataExchange(class Dialog& dialog, bool saveAndValidate) : m_dialog(dialog), m_save(saveAndValidate) {}
    void Text(int id, std::string& value);  // save: control to value; else value to control

private:
    Dialog& m_dialog;
    bool m_save;
};

// Constructing a dialog creates no toolkit object (the window is created by DoModal), so
// dialogs may be global objects built before the application.
class Dialog : public Window {
public:
    explicit Dialog(const DialogTemplate& tpl, Dialog* owner = nullptr);
    ~Dialog() override;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Creates the window afresh from the template, fills its controls from the members
    // (DoDataExchange, as UpdateData(false)), calls OnInitDialog, then runs a modal loop until
    // EndDialog. Returns the EndDialog result, or -1 when the window cannot be created (no
    // application, not the window thread, or already running). The owner is disabled meanwhile;
    // a dialog constructed without one is owned by the innermost dialog in its modal run.
    virtual int DoModal();
    void EndDialog(int result);
    bool IsOpen() const;
    const DialogTemplate& Template() const { return m_template; }

    // The framework's UpdateData: true reads controls into members, false writes them out.
    bool UpdateData(bool saveAndValidate = true);

    // A message box owned by this dialog; from another thread the caller waits until dismissed.
    void MessageBox(const std::string& text, const std::string& caption, Icon icon) override;
    void MessageBoxWithDetails(const std::string& text, const std::string& caption, Icon icon,
                               const std::string& details);

    // Ends the service of calls from other threads: calls waiting now and later return at once
    // without effect, and boxes shown for other threads are closed. Window thread only; call it
    // before joining a thread that uses this dialog.
    void CancelCrossThreadCalls();

    // Window interface.
    std::string GetText(int id) override;
    void SetText(int id, const std::string& text) override;
    bool IsEnabled(int id) override;
    void Enable(int id, bool enable) override;
    int GetCheck(int id) override;
    void SetCheck(int id, int state) override;
    int GetCurSel(int id) override;
    void SetCurSel(int id, int index) override;
    IpAddress GetAddress(int id) override;
    void SetAddress(int id, const IpAddress& address) override;
    // From another thread SetTimer is queued without waiting, and KillTimer returns once the
    // timer has stopped, so no expiry follows it. Periods below 10 ms count as 10 ms.
    void SetTimer(int timerId, unsigned milliseconds) override;
    void KillTimer(int timerId) override;
    void PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;

    bool IsVisible(int id);
    void Show(int id, bool show);

    // Tooltip of one list entry of a combo box (window thread). Empty text removes it.
    void SetComboItemToolTip(int id, int index, const std::string& text);

    // Toolkit side, for the layer itself and for window tests.
    struct Impl;
    Impl* impl() const { return m_impl.get(); }

protected:
    // Message map. Handlers run on the window thread.
    void OnCommand(int id, std::function<void()> handler);  // click of a button or check box
    void OnMessage(unsigned message, std::function<void(uintptr_t, intptr_t)> handler);
    void OnTimer(std::function<void(int timerId)> handler);
    // Just before the list of combo box `id` drops down, whether by mouse or keyboard.
    void OnComboDropDown(int id, std::function<void()> handler);

    // After the controls exist and DoDataExchange has filled them. True: the framework gives the
    // focus to the first visible, enabled control with a tab stop.
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    virtual void DoDataExchange(DataExchange&) {}
    // After the modal loop has ended, before the window is destroyed (window thread).
    virtual void OnDestroy() {}
    // Window-menu commands (the system menu on Windows; a context menu where the window manager
    // owns that menu).
    virtual void OnSysCommand(unsigned) {}
    void AppendWindowMenuItem(unsigned commandId, const std::string& text);

    // Enter ends the dialog through OnOK unless a push button has the focus, which it then
    // clicks (the framework's rule). Off: Enter only clicks a focused push button.
    void SetEnterEndsDialog(bool ends);

private:
    const DialogTemplate& m_template;
    Dialog* m_owner;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace win
