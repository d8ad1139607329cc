/*
 * Builds the cascade dialog, binds all six buttons to one empty handler and hides the defaults
 * button at initialisation.
 */
#include "ui/cascade_dlg.h"

#include "ui/templates.h"

CCascadeDlg::CCascadeDlg(win::Dialog* parent) : win::Dialog(g_templateCascade, parent) {
    for (int id : {IDC_CASCADE_READ, IDC_CASCADE_SET_AP, IDC_CASCADE_SET_CIPHER, IDC_CASCADE_SET_LAN,
                   IDC_CASCADE_SET_DHCP, IDC_CASCADE_DEFAULTS}) {
        OnCommand(id, [this] { OnCascadeButton(); });
    }
}

bool CCascadeDlg::OnInitDialog() {
    win::Dialog::OnInitDialog();
    Show(IDC_CASCADE_DEFAULTS, false);
    return true;
}

// The terminal has no cascade commands, so the buttons have nothing to send.
void CCascadeDlg::OnCascadeButton() {}

void RunCascadeDialog(CCascadeDlg& dlg, win::Window& owner) {
    // DoModal gives -1 only when the window cannot be created; every other result is ignored.
    if (dlg.DoModal() == -1) {
        owner.MessageBox("创建窗体失败", "创建读取级联参数窗体", win::Icon::Error);
    }
}
