#pragma once
// Presenting message boxes: through the installed presenter (the test seam) or as a real box.

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "ui/win/dialog.h"

namespace win {

// Shows the box owned by `owner` (none when null) and returns once it is dismissed. A real box
// is listed in `open` while it runs, so that it can be closed from outside.
void PresentMessageBox(const MessageBoxRequest& request, QWidget* owner,
                       std::vector<QPointer<QMessageBox>>* open = nullptr);

}  // namespace win
