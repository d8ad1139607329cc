// The program's global objects. Defined in one translation unit so that they are constructed in
// this order before start-up and destroyed in the reverse order at exit: the port closes first,
// and the cascade dialog goes last.

#include "app/config_app.h"
#include "serial/serial_port.h"
#include "ui/cascade_dlg.h"

CCascadeDlg g_cascadeDlg;
CConfigApp theApp;
CSerialPort g_serialPort;
