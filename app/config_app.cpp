/*
 * Start-up of the application: the sockets layer must come up, then the main window runs modally
 * over the global serial port and cascade dialog.
 */
#include "app/config_app.h"

#include "app/sockets.h"
#include "ui/cascade_dlg.h"
#include "ui/config_dlg.h"
#include "ui/strings.h"
#include "ui/win/application.h"
#include "window/resource.h"

bool CConfigApp::InitInstance() {
    if (!InitSockets()) {
        win::AppMessageBox(LoadResString(IDP_SOCKETS_INIT_FAILED), m_strAppName, win::Icon::Exclamation);
        return false;
    }

    CConfigDlg dlg(g_serialPort, g_cascadeDlg);
    dlg.DoModal();
    return false;
}
