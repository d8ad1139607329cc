#include "ui/win/win32/memory_template.h"

#include <string>

#include "ui/win/win32/wide_text.h"

namespace win {

namespace {

// The predefined window classes by their ordinals, and the common controls by name.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;
constexpr WORD kComboBoxClass = 0x0085;

DWORD ControlStyle(const ControlTemplate& ct) {
    // The templates hold the controls' own style words, type bits included; only WS_CHILD is
    // implied by a dialog item.
    DWORD style = ct.style | WS_CHILD;
    switch (ct.kind) {
        case Kind::PushButton:
            return (style & ~0xFu) | BS_PUSHBUTTON;
        case Kind::DefPushButton:
            return (style & ~0xFu) | BS_DEFPUSHBUTTON;
        case Kind::GroupBox:
            return (style & ~0xFu) | BS_GROUPBOX;
        case Kind::Icon:
            return (style & ~0x1Fu) | SS_ICON;
        case Kind::ListView:
            // Virtual: the view asks for the texts of the rows it shows, so 10,000 rows cost
            // nothing to add.
            return style | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS;
        default:
            return style;
    }
}

}  // namespace

MemoryTemplate::MemoryTemplate(const DialogTemplate& tpl, int iconResource) {
    Word(1);       // dlgVer
    Word(0xFFFF);  // signature: the extended template
    Dword(0);      // helpID
    Dword(0);      // exStyle
    Dword(tpl.style | DS_SETFONT);
    Word(static_cast<WORD>(tpl.controls.size()));
    Word(0);
    Word(0);
    Word(static_cast<WORD>(tpl.cx));
    Word(static_cast<WORD>(tpl.cy));
    Word(0);  // no menu
    Word(0);  // the dialog class
    Text(tpl.caption);
    Word(static_cast<WORD>(tpl.pointSize));
    Word(FW_NORMAL);
    Word(MAKEWORD(FALSE, DEFAULT_CHARSET));  // italic, charset
    Text(tpl.fontFace);

    for (const ControlTemplate& ct : tpl.controls) {
        AlignDword();
        Dword(0);  // helpID
        Dword(0);  // exStyle
        Dword(ControlStyle(ct));
        Word(static_cast<WORD>(ct.x));
        Word(static_cast<WORD>(ct.y));
        Word(static_cast<WORD>(ct.cx));
        Word(static_cast<WORD>(ct.cy));
        Dword(static_cast<DWORD>(ct.id));
        switch (ct.kind) {
            case Kind::PushButton:
            case Kind::DefPushButton:
            case Kind::CheckBox:
            case Kind::GroupBox:
                Ordinal(kButtonClass);
                break;
            case Kind::Edit:
                Ordinal(kEditClass);
                break;
            case Kind::ComboBox:
                Ordinal(kComboBoxClass);
                break;
            case Kind::Label:
            case Kind::Icon:
                Ordinal(kStaticClass);
                break;
            case Kind::ProgressBar:
                Text("msctls_progress32");
                break;
            case Kind::IpAddress:
                Text("SysIPAddress32");
                break;
            case Kind::ListView:
                Text("SysListView32");
                break;
        }
        if (ct.kind == Kind::Icon) {
            Ordinal(static_cast<WORD>(iconResource));
        } else {
            Text(ct.text);
        }
        Word(0);  // no creation data
    }
}

void MemoryTemplate::Word(WORD value) {
    if (m_words % 2 == 0) {
        m_data.push_back(0);
    }
    auto* words = reinterpret_cast<WORD*>(m_data.data());
    words[m_words++] = value;
}

void MemoryTemplate::Dword(DWORD value) {
    Word(LOWORD(value));
    Word(HIWORD(value));
}

void MemoryTemplate::Text(const char* utf8) {
    for (wchar_t c : Widen(utf8 ? std::string(utf8) : std::string())) {
        Word(static_cast<WORD>(c));
    }
    Word(0);
}

void MemoryTemplate::Ordinal(WORD value) {
    Word(0xFFFF);
    Word(value);
}

void MemoryTemplate::AlignDword() {
    if (m_words % 2 != 0) {
        Word(0);
    }
}

}  // namespace win
