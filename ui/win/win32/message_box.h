#pragma once
// Presenting message boxes: through the installed presenter (the test seam) or as a real box.

#include "ui/win/win32/win32_api.h"

#include <vector>

namespace win {

// Shows the box owned by `owner` (none when null) and returns once it is dismissed. A real box
// is listed in `open` while it runs, so that it can be closed from outside (CloseMessageBox).
void PresentMessageBox(const MessageBoxRequest& request, HWND owner, std::vector<HWND>* open = nullptr);

// Dismisses a box listed by PresentMessageBox as its OK button does. Window thread.
void CloseMessageBox(HWND box);

}  // namespace win
