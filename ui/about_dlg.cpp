/*
 * Builds the about box from its template and adds no handlers.
 */
#include "ui/about_dlg.h"

#include "ui/templates.h"

CAboutDlg::CAboutDlg(win::Dialog* parent) : win::Dialog(g_templateAbout, parent) {}
