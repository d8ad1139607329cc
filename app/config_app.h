#pragma once
// The application object and its start-up. The console's whole working life is the modal run of
// the main window inside InitInstance.

#include <string>

class CSerialPort;

class CConfigApp {
public:
    // Requires the sockets layer (else the failure box and the end), then runs the main window
    // modally and destroys it. Always false: the application ends when the window has closed.
    bool InitInstance();

    // The application's name as the framework derives it: the executable's file name without
    // extension. It captions the start-up failure box. Set by main before InitInstance.
    std::string m_strAppName;
};

// The global objects, defined in this order in app/globals.cpp (g_cascadeDlg in ui/cascade_dlg.h).
extern CConfigApp theApp;
extern CSerialPort g_serialPort;
