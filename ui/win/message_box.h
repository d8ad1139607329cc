#pragma once
// Presenting message boxes: through the installed presenter (the test seam) or as the backend's
// real box.

#include "ui/win/dialog.h"

namespace win {

// Through the presenter when one is installed, else as native::ShowMessageBox shows it.
Answer PresentMessageBox(const MessageBoxRequest& request, Dialog::Impl* owner = nullptr,
                         bool tracked = false);

}  // namespace win
