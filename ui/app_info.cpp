/*
 * Fills the toolkit's application record with fixed names, version and icon path.
 */
#include "ui/app_info.h"

win::AppInfo QuorvaneAppInfo() {
    win::AppInfo info;
    info.name = "Quorvane";
    info.version = "1.0.0.1";
    info.desktopFileName = "quorvane";
    info.iconPath = ":/icons";
    return info;
}
