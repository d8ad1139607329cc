#pragma once
// UTF-8 at our interfaces, UTF-16 in the wide-character Win32 calls behind them; and the system's
// own wording of an error code. Windows only, no window toolkit.

#include <string>
#include <string_view>

namespace win32_text {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);
// FormatMessage's text for a GetLastError() code, without the trailing line break.
std::string SystemMessage(unsigned long code);

}  // namespace win32_text
