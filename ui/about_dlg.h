#pragma once
// The about box (template 100). The framework's OK and Cancel handling is all it does: "确定",
// Enter, Esc and the close box end it. The main window constructs one for each opening.

#include "ui/win/dialog.h"

class CAboutDlg : public win::Dialog {
public:
    explicit CAboutDlg(win::Dialog* parent = nullptr);
};
