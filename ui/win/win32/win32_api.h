#pragma once
// The Win32 headers for the backend's sources. The layer's own headers come first: windows.h
// defines WS_VISIBLE, IDOK, WM_USER and the like as macros, which would break their declarations
// of the same names (the values agree, so the macros may stand in for them afterwards). The
// macros that rename MessageBox and PostMessage to their A or W forms would rename the members
// of Dialog and Window, so they go, as do those of GetOpenFileName and GetSaveFileName, which
// would rename the layer's file dialog functions.

#include "ui/win/dialog.h"
#include "ui/win/dialog_core.h"
#include "ui/win/dialog_native.h"
#include "ui/win/dialog_template.h"
#include "ui/win/file_dialog.h"
#include "window/window.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
// clang-format on

#undef MessageBox
#undef PostMessage
#undef GetOpenFileName
#undef GetSaveFileName
