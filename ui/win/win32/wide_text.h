#pragma once
// UTF-8 on the window interface, UTF-16 in the wide-character Win32 calls behind it.

#include "ui/win/win32/win32_api.h"

#include <string>

namespace win {

std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

// The whole text of a window (a control's text, a frame's caption) as UTF-8.
std::string WindowTextUtf8(HWND window);

}  // namespace win
