#pragma once
// UTF-8 on the window interface, UTF-16 in the wide-character Win32 calls behind it (the
// conversions are window/win32_text's).

#include "ui/win/win32/win32_api.h"

#include <string>

#include "window/win32_text.h"

namespace win {

using win32_text::Narrow;
using win32_text::Widen;

// The whole text of a window (a control's text, a frame's caption) as UTF-8.
std::string WindowTextUtf8(HWND window);

}  // namespace win
