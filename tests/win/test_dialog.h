#pragma once
// A dialog over small templates of the tests' own, and helpers to act inside its modal loop.

#include <functional>
#include <string>
#include <vector>

#include "ui/win/dialog.h"
#include "ui/win/dialog_impl.h"

namespace wintest {

inline constexpr int ID_BUTTON = 101;
inline constexpr int ID_CHECK = 103;
inline constexpr int ID_EDIT = 104;
inline constexpr int ID_PASSWORD = 105;
inline constexpr int ID_LOG = 106;
inline constexpr int ID_STATUS = 107;
inline constexpr int ID_COMBO = 108;
inline constexpr int ID_SORTED = 109;
inline constexpr int ID_PROGRESS = 110;
inline constexpr int ID_IP = 111;
inline constexpr int ID_HIDDEN_BUTTON = 112;
inline constexpr int ID_HIDDEN_EDIT = 113;
inline constexpr int ID_LITERAL = 114;

// One control of each kind, a default push button (IDOK) among them, two of them hidden.
extern const win::DialogTemplate g_everyKind;
// An edit, a push button and a multi-line edit; no default push button; a minimize box.
extern const win::DialogTemplate g_plain;

class TestDialog : public win::Dialog {
public:
    explicit TestDialog(const win::DialogTemplate& tpl, win::Dialog* owner = nullptr) : Dialog(tpl, owner) {}

    using Dialog::AppendWindowMenuItem;
    using Dialog::OnComboDropDown;
    using Dialog::OnCommand;
    using Dialog::OnMessage;
    using Dialog::OnTimer;
    using Dialog::SetEnterEndsDialog;

    std::function<bool()> onInit;  // runs as OnInitDialog when set
    std::function<void()> onDestroy;
    std::string log;  // exchanged with the multi-line edit ID_LOG, when the template has it
    int oks = 0;
    int cancels = 0;
    std::vector<unsigned> sysCommands;
    std::vector<std::string> steps;  // "exchange", "init", "destroy" as they happen

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(win::DataExchange& dx) override;
    void OnDestroy() override;
    void OnSysCommand(unsigned commandId) override { sysCommands.push_back(commandId); }
};

win::DialogWindow& Window(win::Dialog& dlg);
const win::Control& ControlOf(win::Dialog& dlg, int id);
template <class T>
T* Widget(win::Dialog& dlg, int id) {
    return dynamic_cast<T*>(ControlOf(dlg, id).widget);
}

// Runs the dialog modally with `body` called inside its modal loop, and returns DoModal's
// result. A dialog that body leaves open is ended with kLeftOpen.
inline constexpr int kLeftOpen = 99;
int RunModal(win::Dialog& dlg, std::function<void()> body);

// Processes events until the condition holds, for at most 5 s.
bool WaitFor(const std::function<bool()>& condition);

// Runs fn on a thread of its own and returns when it is done, serving the window thread's
// events meanwhile, since fn's calls wait for the window thread.
void RunOnWorker(const std::function<void()>& fn);

}  // namespace wintest
