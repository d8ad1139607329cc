#pragma once
// The per-kind operations of the Window interface on the native controls of a dialog. Window
// thread. Controls are found by id, the first in template order as the dialog manager finds them.

#include "ui/win/win32/win32_api.h"

#include <array>
#include <cstdint>
#include <string>

#include "ui/win/dialog_template.h"

namespace win {

// The kind of control `id` in `tpl`; false when the template has none.
bool FindKind(const DialogTemplate& tpl, int id, Kind* kind);

// Fills the combo boxes with their template lists.
void FillComboBoxes(HWND dialog, const DialogTemplate& tpl);

// Text is UTF-8; a multi-line edit keeps "\r\n", the native line break.
std::string ControlText(HWND dialog, int id);
void SetControlText(HWND dialog, int id, const std::string& text);

int ControlCheck(HWND dialog, int id);
void SetControlCheck(HWND dialog, int id, int state);
int ControlCurSel(HWND dialog, int id);
void SetControlCurSel(HWND dialog, int id, int index);
std::array<uint8_t, 4> ControlAddress(HWND dialog, int id);
void SetControlAddress(HWND dialog, int id, const std::array<uint8_t, 4>& address);

bool ControlEnabled(HWND dialog, int id);
// Shown by its own style, whatever its parent's state (as the framework's IsWindowVisible of a
// child is not).
bool ControlShown(HWND dialog, int id);

}  // namespace win
