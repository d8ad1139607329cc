#pragma once
// Tooltips on the entries of a combo box's dropped-down list: one tooltip window holding one tool
// per entry that has a text, placed over the entry's rectangle in the list. Window thread.

#include "ui/win/win32/win32_api.h"

#include <map>
#include <string>

namespace win {

class ComboTips {
public:
    ComboTips(HWND dialog, int comboId);
    ~ComboTips();
    ComboTips(const ComboTips&) = delete;
    ComboTips& operator=(const ComboTips&) = delete;

    // Empty text removes the entry's tip. The tools are placed anew each time, so calling this
    // when the list drops down keeps them over the entries shown.
    void Set(int index, const std::string& text);

private:
    void Place();

    HWND m_list = nullptr;
    HWND m_tooltip = nullptr;
    std::map<int, std::wstring> m_texts;
};

}  // namespace win
