#pragma once
// A dialog built from a template, run modally, with a message map from control id or message
// to handler. Plain C++ header: the toolkit lives behind Impl, so the console's dialogs are
// defined without including it. dialog.cpp holds what every backend shares; dialog_native.h
// names what each backend (qt/, win32/) supplies.
//
// Threads: DoModal, EndDialog, the handlers and UpdateData belong to the window thread. The
// Window interface may be used from any thread (see window.h).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/win/dialog_template.h"
#include "window/window.h"

namespace win {

enum class Answer { Ok, Yes, No };
enum class Buttons { Ok, YesNo };

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    Icon icon;
    std::string details;  // shown on request under the text; empty for none
    Buttons buttons = Buttons::Ok;
    Answer defaultAnswer = Answer::Ok;  // the button Enter presses
};

// How message boxes are presented. Tests install one that records the request and answers at
// once (returning defaultAnswer is what Enter does); an empty function restores the real box.
// Called on the window thread.
using MessageBoxPresenter = std::function<Answer(const MessageBoxRequest&)>;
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

// A column of a list view: its heading and width in dialog units.
struct ListColumn {
    std::string heading;
    int width;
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
    // Creates the window as DoModal does but shows it without a modal run: a top-level window of
    // its own beside the others, until EndDialog or DestroyWindow. False when it cannot be created
    // (no application, not the window thread, or already open).
    bool Create();
    // Ends a window made by Create at once: OnDestroy, then the window goes. Window thread.
    void DestroyWindow();
    void EndDialog(int result);
    bool IsOpen() const;
    const DialogTemplate& Template() const { return m_template; }

    // The framework's UpdateData: true reads controls into members, false writes them out.
    bool UpdateData(bool saveAndValidate = true);

    // A message box owned by this dialog; from another thread the caller waits until dismissed.
    void MessageBox(const std::string& text, const std::string& caption, Icon icon) override;
    void MessageBoxWithDetails(const std::string& text, const std::string& caption, Icon icon,
                               const std::string& details);
    // A Yes/No question owned by this dialog; `defaultAnswer` (Yes or No) is the button Enter
    // presses. Closing the box answers No. From another thread the caller waits for the answer.
    Answer AskYesNo(const std::string& text, const std::string& caption, Icon icon, Answer defaultAnswer);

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
    void Batch(const std::function<void()>& calls) override;

    bool IsVisible(int id);
    void Show(int id, bool show);

    // Tooltip of one list entry of a combo box (window thread). Empty text removes it.
    void SetComboItemToolTip(int id, int index, const std::string& text);

    // Items of the template's menu bar, by id.
    void EnableMenuItem(int id, bool enable);
    bool IsMenuItemEnabled(int id);

    // List views. Rows are lists of cell texts in column order. With a row limit, appending drops
    // the oldest rows beyond it (0: no limit). Row numbers count from 0, oldest first.
    void SetListColumns(int id, const std::vector<ListColumn>& columns);
    void SetListRowLimit(int id, int limit);
    void AppendListRows(int id, const std::vector<std::vector<std::string>>& rows);
    void ClearList(int id);
    int ListRowCount(int id);
    std::vector<std::string> ListRow(int id, int row);
    std::vector<int> ListSelection(int id);
    void SetListSelection(int id, const std::vector<int>& rows);
    // Copying joins a row's cells with the separator (a tab unless set).
    void SetListCopySeparator(int id, const std::string& separator);
    // Puts the selected rows on the clipboard, as Ctrl+C in the view does, and returns them:
    // one line each, "\r\n" after every line. Empty (and the clipboard untouched) with no selection.
    std::string CopyListSelection(int id);

    // The message map and the state of a run (dialog_core.h), and the toolkit side that extends
    // them (the backend's dialog_impl.h), for the layer itself and for window tests.
    struct Core;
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
    Core& core() const;  // *m_impl, which each backend completes

    const DialogTemplate& m_template;
    Dialog* m_owner;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace win
