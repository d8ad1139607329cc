#pragma once
// The version record as the toolkit sees it: names, version and icon of the application.

#include "ui/win/application.h"

win::AppInfo QuorvaneAppInfo();
