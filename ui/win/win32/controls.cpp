/*
 * Reads and writes a dialog's native controls by id. Each function looks the control up with
 * GetDlgItem before sending a message. Most also check the window class, and the button style for
 * check boxes. A missing or wrong-kind control then yields a neutral value: empty text, 0, -1, a
 * zero address or false.
 */
#include "ui/win/win32/controls.h"

#include "ui/win/win32/wide_text.h"

namespace win {

namespace {

bool IsClass(HWND control, const wchar_t* name) {
    wchar_t buffer[64] = {};
    GetClassNameW(control, buffer, 64);
    // Class names compare case-insensitively. A longer name is cut at the buffer and so cannot
    // equal the short names checked here.
    return lstrcmpiW(buffer, name) == 0;
}

bool IsCheckBox(HWND control) {
    if (!IsClass(control, L"Button")) {
        return false;
    }
    const LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    // Radio and push buttons share the Button class and are excluded by their style.
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

}  // namespace

bool FindKind(const DialogTemplate& tpl, int id, Kind* kind) {
    for (const ControlTemplate& ct : tpl.controls) {
        if (ct.id == id) {
            *kind = ct.kind;
            return true;
        }
    }
    return false;
}

void FillComboBoxes(HWND dialog, const DialogTemplate& tpl) {
    for (const ControlTemplate& ct : tpl.controls) {
        if (ct.kind != Kind::ComboBox) {
            continue;
        }
        HWND combo = GetDlgItem(dialog, ct.id);
        // Items are sent in template order. A combo with the CBS_SORT style places them in sorted
        // order instead.
        for (const char* item : ct.items) {
            const std::wstring text = Widen(item);
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
    }
}

std::string ControlText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    return control ? WindowTextUtf8(control) : std::string();
}

void SetControlText(HWND dialog, int id, const std::string& text) {
    if (HWND control = GetDlgItem(dialog, id)) {
        SetWindowTextW(control, Widen(text).c_str());
    }
}

int ControlCheck(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    if (!control || !IsCheckBox(control)) {
        return 0;
    }
    // A three-state box in its indeterminate state reads 0, the same as unchecked.
    return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void SetControlCheck(HWND dialog, int id, int state) {
    HWND control = GetDlgItem(dialog, id);
    if (control && IsCheckBox(control)) {
        // Any nonzero state checks the box, so 2 sets it checked, not indeterminate.
        SendMessageW(control, BM_SETCHECK, state != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

int ControlCurSel(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    if (!control || !IsClass(control, L"ComboBox")) {
        return -1;
    }
    // With nothing selected the control returns CB_ERR, which is -1.
    return static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
}

void SetControlCurSel(HWND dialog, int id, int index) {
    HWND control = GetDlgItem(dialog, id);
    if (control && IsClass(control, L"ComboBox")) {
        // An index outside the list selects nothing and empties the edit field; the control
        // itself does that only for -1 and keeps its selection for other bad indexes.
        const auto count = static_cast<int>(SendMessageW(control, CB_GETCOUNT, 0, 0));
        // With 3 items, an index of 5 becomes -1.
        const int chosen = index >= 0 && index < count ? index : -1;
        SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    }
}

std::array<uint8_t, 4> ControlAddress(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    // Starts at zero, so a missing or non-address control reads 0.0.0.0.
    DWORD address = 0;
    if (control && IsClass(control, WC_IPADDRESSW)) {
        // Blank fields read as 0.
        SendMessageW(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    }
    // The first octet sits in the high byte: 0xC0A80001 gives 192, 168, 0, 1.
    return {static_cast<uint8_t>(FIRST_IPADDRESS(address)), static_cast<uint8_t>(SECOND_IPADDRESS(address)),
            static_cast<uint8_t>(THIRD_IPADDRESS(address)), static_cast<uint8_t>(FOURTH_IPADDRESS(address))};
}

void SetControlAddress(HWND dialog, int id, const std::array<uint8_t, 4>& address) {
    HWND control = GetDlgItem(dialog, id);
    if (control && IsClass(control, WC_IPADDRESSW)) {
        SendMessageW(control, IPM_SETADDRESS, 0,
                     static_cast<LPARAM>(MAKEIPADDRESS(address[0], address[1], address[2], address[3])));
    }
}

bool ControlEnabled(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    return control && IsWindowEnabled(control);
}

bool ControlShown(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    // The control's own WS_VISIBLE is read, so a control with that style still reads shown while
    // its dialog is hidden.
    return control && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

}  // namespace win
