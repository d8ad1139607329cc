/*
 * Attaches tooltips to a combo box's drop-down list. The constructor finds the list window and
 * creates one tooltip window owned by the dialog. Set records or drops an entry's wide text in a
 * map keyed by entry index. Place then rebuilds the tools from that map, each over its entry's
 * current rectangle.
 */
#include "ui/win/win32/combo_tips.h"

#include "ui/win/win32/wide_text.h"

namespace win {

namespace {

// A tool is keyed by the list window and the entry index, so deleting and adding address the same
// tool.
TTTOOLINFOW Tool(HWND list, int index) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = list;
    tool.uId = static_cast<UINT_PTR>(index);
    return tool;
}

}  // namespace

ComboTips::ComboTips(HWND dialog, int comboId) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    HWND combo = GetDlgItem(dialog, comboId);
    // Without a combo or its list, m_tooltip stays null and Place does nothing.
    if (!combo || !GetComboBoxInfo(combo, &info) || !info.hwndList) {
        return;
    }
    m_list = info.hwndList;
    m_tooltip = CreateWindowExW(
        WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, GetModuleHandleW(nullptr), nullptr);
}

ComboTips::~ComboTips() {
    if (m_tooltip && IsWindow(m_tooltip)) {
        DestroyWindow(m_tooltip);
    }
}

void ComboTips::Set(int index, const std::string& text) {
    if (text.empty()) {
        m_texts.erase(index);
    } else {
        m_texts[index] = Widen(text);
    }
    Place();
}

void ComboTips::Place() {
    if (!m_tooltip) {
        return;
    }
    const int count = static_cast<int>(SendMessageW(m_list, LB_GETCOUNT, 0, 0));
    // Deletes by index for every entry now in the list before re-adding, so each tool gets a fresh
    // rectangle.
    for (int index = 0; index < count; ++index) {
        TTTOOLINFOW tool = Tool(m_list, index);
        SendMessageW(m_tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    for (auto& [index, text] : m_texts) {
        TTTOOLINFOW tool = Tool(m_list, index);
        tool.uFlags = TTF_SUBCLASS;
        // The tool points into the map's string, which stays in place while its entry remains in
        // the map.
        tool.lpszText = text.data();
        // Texts for indexes beyond the list, or whose rectangle cannot be read, stay in the map
        // but get no tool until a later Place.
        if (index < count && SendMessageW(m_list, LB_GETITEMRECT, static_cast<WPARAM>(index),
                                          reinterpret_cast<LPARAM>(&tool.rect)) != LB_ERR) {
            SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
}

}  // namespace win
