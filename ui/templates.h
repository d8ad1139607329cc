#pragma once
// The dialog templates of the console's own windows.

#include "ui/win/dialog_template.h"

extern const win::DialogTemplate g_templateConfig;   // 102, the main window
extern const win::DialogTemplate g_templateAbout;    // 100, the about box
extern const win::DialogTemplate g_templateAlarm;    // 142, the channel alarm dialog
extern const win::DialogTemplate g_templateCascade;  // 130, the WIFI cascade parameter dialog
extern const win::DialogTemplate g_templateTrace;    // 150, the frame trace "通信记录"
extern const win::DialogTemplate g_templateVerify;   // 151, the verification result
