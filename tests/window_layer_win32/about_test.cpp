// The main window's system menu on Win32: its About item opens the about box, built from its
// template by the dialog manager, owned by the main window, and ended by its OK button.

#include <gtest/gtest.h>

#include "serial/serial_port.h"
#include "tests/support/window_driver.h"
#include "ui/cascade_dlg.h"
#include "ui/config_dlg.h"
#include "window/resource.h"

// After the layer's headers: windows.h turns some of their names into macros.
#include "ui/win/win32/dialog_impl.h"

namespace {

HWND g_aboutBox = nullptr;
HWND g_aboutOwner = nullptr;

// Runs inside the about box's modal loop: notes the box and presses its OK button.
void CALLBACK CloseAboutBox(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = FindWindowW(nullptr, L"关于 Quorvane");
    if (box && !g_aboutBox) {
        g_aboutBox = box;
        g_aboutOwner = GetWindow(box, GW_OWNER);
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
}

TEST(SystemMenu, AboutItemOpensTheAboutBoxOwnedByTheMainWindow) {
    CSerialPort port;
    CCascadeDlg cascade;
    CConfigDlg dlg(port, cascade);
    testing_support::WindowDriver driver(dlg);
    driver.Run([&] {
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, CloseAboutBox);
        driver.ChooseWindowMenuItem(IDM_ABOUTBOX);
        KillTimer(nullptr, timer);
        EXPECT_NE(g_aboutBox, nullptr) << "no about box";
        EXPECT_EQ(g_aboutOwner, dlg.impl()->window);
        EXPECT_TRUE(dlg.IsOpen());
    });
}

}  // namespace
