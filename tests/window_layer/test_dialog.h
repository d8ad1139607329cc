#pragma once
// A dialog over small templates of the tests' own, the same on every backend of the window layer.

#include <functional>
#include <string>
#include <vector>

#include "ui/win/dialog.h"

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
inline constexpr int ID_LIST = 120;
inline constexpr int ID_MENU_OPEN = 32771;
inline constexpr int ID_MENU_SAVE = 32772;
inline constexpr int ID_MENU_LOCKED = 32773;
inline constexpr unsigned WM_TEST = win::WM_USER + 11;

// One control of each kind, a default push button (IDOK) among them, two of them hidden.
extern const win::DialogTemplate g_everyKind;
// An edit, a push button and a multi-line edit; no default push button; a minimize box.
extern const win::DialogTemplate g_plain;
// An edit and a list view; the same client area once more under a menu bar of three items, the
// last one disabled.
extern const win::DialogTemplate g_bare;
extern const win::DialogTemplate g_withMenu;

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

}  // namespace wintest
