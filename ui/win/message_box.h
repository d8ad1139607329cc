#pragma once
// Presenting message boxes: through the installed presenter (the test seam) or as a real box.

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "ui/win/dialog.h"

namespace win {

// Shows the box owned by `owner` (none when null) and returns the answer once it is dismissed
// (No when a Yes/No box is closed without one). A real box is listed in `open` while it runs, so
// that it can be closed from outside.
Answer PresentMessageBox(const MessageBoxRequest& request, QWidget* owner,
                         std::vector<QPointer<QMessageBox>>* open = nullptr);

}  // namespace win
