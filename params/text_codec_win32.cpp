// GBK <-> UTF-8 through the Windows code-page API, code page 936.

#include <windows.h>

#include <algorithm>

#include "params/text_codec.h"

namespace {

constexpr UINT kGbk = 936;

// Code page 936 maps GBK's user-defined areas (AAA1-AFFE, F8A1-FEFE, A140-A7A0) and its unassigned
// codes to the private-use area. Those bytes are not text the terminal can show, and iconv refuses
// them: both paths must treat them as invalid, or a text would read back differently per platform.
bool IsPrivateUse(wchar_t c) {
    return c >= 0xE000 && c <= 0xF8FF;
}

std::wstring Widen(UINT codePage, DWORD flags, const char* bytes, int size) {
    int length = MultiByteToWideChar(codePage, flags, bytes, size, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, bytes, size, wide.data(), length);
    return wide;
}

std::string WideToUtf8(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    int size = static_cast<int>(wide.size());
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

}  // namespace

std::optional<std::string> Utf8ToGbk(std::string_view utf8) {
    if (utf8.empty()) {
        return std::string();
    }
    std::wstring wide = Widen(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()));
    if (wide.empty() || std::any_of(wide.begin(), wide.end(), IsPrivateUse)) {
        return std::nullopt;
    }
    // No best fit: a character without its own GBK code must fail, not turn into a look-alike.
    int size = static_cast<int>(wide.size());
    BOOL usedDefault = FALSE;
    int length =
        WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &usedDefault);
    if (length <= 0 || usedDefault) {
        return std::nullopt;
    }
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

std::string GbkToUtf8(std::string_view gbk) {
    // Character by character, so that one bad sequence costs one U+FFFD and not the whole text.
    std::wstring wide;
    size_t i = 0;
    while (i < gbk.size()) {
        size_t length = IsDBCSLeadByteEx(kGbk, static_cast<BYTE>(gbk[i])) && i + 1 < gbk.size() ? 2 : 1;
        std::wstring one = Widen(kGbk, MB_ERR_INVALID_CHARS, gbk.data() + i, static_cast<int>(length));
        if (one.empty() || (one.size() == 1 && IsPrivateUse(one[0]))) {
            wide += L'\xFFFD';
            ++i;
        } else {
            wide += one;
            i += length;
        }
    }
    return WideToUtf8(wide);
}
