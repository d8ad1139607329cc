#pragma once
// The WIFI cascade parameter dialog (template 130): a form without function. It shows its lists
// and fields, every button does nothing, and what the operator enters is dropped when it closes.
// Each opening creates the window afresh, so fields and selections start empty every time.

#include "ui/win/dialog.h"

// Ids of template 130 that the dialog's message map names.
inline constexpr int IDC_CASCADE_READ = 1050;        // "读取级联参数"
inline constexpr int IDC_CASCADE_SET_AP = 1053;      // "设置" of the access point frame
inline constexpr int IDC_CASCADE_SET_CIPHER = 1054;  // "设置" of the encryption frame
inline constexpr int IDC_CASCADE_SET_LAN = 1026;     // "设置" of the LAN frame
inline constexpr int IDC_CASCADE_SET_DHCP = 1027;    // "设置" of the DHCP list
inline constexpr int IDC_CASCADE_DEFAULTS = 1058;    // "载入默认", hidden

class CCascadeDlg : public win::Dialog {
public:
    explicit CCascadeDlg(win::Dialog* parent = nullptr);

protected:
    bool OnInitDialog() override;

private:
    void OnCascadeButton();
};

// The one cascade dialog of the program, reused for every opening.
extern CCascadeDlg g_cascadeDlg;

// Runs the dialog modally; when its window cannot be created, tells the operator in a box owned
// by `owner` (the main window).
void RunCascadeDialog(CCascadeDlg& dlg, win::Window& owner);
