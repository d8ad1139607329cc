#pragma once
// Presenting message boxes: through the installed presenter (the test seam) or as a real box.

#include "ui/win/win32/win32_api.h"

#include <vector>

namespace win {

// Shows the box owned by `owner` (none when null) and returns the answer once it is dismissed
// (No when a Yes/No box is closed without one). A real box is listed in `open` while it runs, so
// that it can be closed from outside (CloseMessageBox).
Answer PresentMessageBox(const MessageBoxRequest& request, HWND owner, std::vector<HWND>* open = nullptr);

// Dismisses a box listed by PresentMessageBox: OK for a message, No for a question. Window thread.
void CloseMessageBox(HWND box);

}  // namespace win
