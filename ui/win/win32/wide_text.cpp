/*
 * Reads a window's text through the wide Win32 calls and returns it as UTF-8, or empty text when
 * none is read.
 */
#include "ui/win/win32/wide_text.h"

namespace win {

std::string WindowTextUtf8(HWND window) {
    int length = GetWindowTextLengthW(window);
    if (length <= 0) {
        return {};
    }
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return Narrow(text);
}

}  // namespace win
