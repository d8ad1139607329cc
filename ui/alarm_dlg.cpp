#include "ui/alarm_dlg.h"

#include "console/alarm_table.h"
#include "ui/templates.h"
#include "window/resource.h"

CAlarmDlg::CAlarmDlg(win::Dialog* parent) : win::Dialog(g_templateAlarm, parent) {
    // The console sends no alarm limits to the terminal, so "上传报警参数" has nothing to do.
    OnCommand(IDC_ALARM_UPLOAD, [] {});
    OnCommand(IDC_ALARM_DOWNLOAD, [this] { OnDownloadAlarms(); });
}

void CAlarmDlg::OnDownloadAlarms() {
    StoreAlarmLimits(*this);
}
