/*
 * Shows a verification summary and a three-column table of rows in a modeless dialog, replacing
 * any window of it that is still open.
 */
#include "ui/verify_dlg.h"

#include "ui/templates.h"
#include "window/resource.h"

CVerifyDlg::CVerifyDlg() : win::Dialog(g_templateVerify) {}

void CVerifyDlg::Show(const std::string& summary, const std::vector<std::vector<std::string>>& rows) {
    // Create fails while a window is open, so any old one is ended first; DestroyWindow does
    // nothing when none is.
    DestroyWindow();
    m_summary = summary;
    m_rows = rows;
    Create();
}

bool CVerifyDlg::OnInitDialog() {
    SetText(IDC_VERIFY_SUMMARY, m_summary);
    SetListColumns(IDC_VERIFY_LIST, {{"参数", 110}, {"表单值", 100}, {"终端值", 100}});
    AppendListRows(IDC_VERIFY_LIST, m_rows);
    return true;
}
