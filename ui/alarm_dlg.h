#pragma once
// The channel alarm dialog (template 142): 32 edits, four per channel, whose values "下载报警参数"
// stores into AlarmTable. It has no initialisation of its own, so its edits are empty at every
// opening; the table keeps what the last press stored, however the dialog is closed.

#include "ui/win/dialog.h"

class CAlarmDlg : public win::Dialog {
public:
    explicit CAlarmDlg(win::Dialog* parent = nullptr);

private:
    void OnDownloadAlarms();
};
