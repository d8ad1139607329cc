// The control primitives of the Win32 backend, on the native controls of the dialog's window.

#include "ui/win/dialog_native.h"

#include "ui/win/win32/combo_tips.h"
#include "ui/win/win32/controls.h"
#include "ui/win/win32/dialog_impl.h"
#include "ui/win/win32/wide_text.h"

namespace win {

// m_impl is built last and gets a reference to this Dialog, whose template and owner are already
// set.
Dialog::Dialog(const DialogTemplate& tpl, Dialog* owner)
    : m_template(tpl), m_owner(owner), m_impl(std::make_unique<Impl>(*this)) {}

Dialog::~Dialog() = default;

Dialog::Core& Dialog::core() const {
    // The Impl object is returned as the dialog's Core, so the core lives exactly as long as
    // m_impl.
    return *m_impl;
}

namespace native {

std::string Text(Dialog::Impl& impl, int id) {
    return ControlText(impl.window, id);
}

void SetText(Dialog::Impl& impl, int id, const std::string& text) {
    SetControlText(impl.window, id, text);
}

bool Enabled(Dialog::Impl& impl, int id) {
    return ControlEnabled(impl.window, id);
}

void Enable(Dialog::Impl& impl, int id, bool enable) {
    // An id with no control is ignored.
    if (HWND control = GetDlgItem(impl.window, id)) {
        EnableWindow(control, enable ? TRUE : FALSE);
    }
}

bool Shown(Dialog::Impl& impl, int id) {
    return ControlShown(impl.window, id);
}

void Show(Dialog::Impl& impl, int id, bool show) {
    if (HWND control = GetDlgItem(impl.window, id)) {
        // SW_SHOWNA shows the control without activating it, so focus stays where it is.
        ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
    }
}

int Check(Dialog::Impl& impl, int id) {
    return ControlCheck(impl.window, id);
}

void SetCheck(Dialog::Impl& impl, int id, int state) {
    SetControlCheck(impl.window, id, state);
}

int CurSel(Dialog::Impl& impl, int id) {
    return ControlCurSel(impl.window, id);
}

void SetCurSel(Dialog::Impl& impl, int id, int index) {
    SetControlCurSel(impl.window, id, index);
}

std::array<uint8_t, 4> Address(Dialog::Impl& impl, int id) {
    return ControlAddress(impl.window, id);
}

void SetAddress(Dialog::Impl& impl, int id, const std::array<uint8_t, 4>& address) {
    SetControlAddress(impl.window, id, address);
}

void SetComboItemToolTip(Dialog::Impl& impl, int id, int index, const std::string& text) {
    // operator[] makes an empty slot on the first tip for an id. Each combo id then keeps one
    // ComboTips in impl for the dialog's life.
    auto& tips = impl.comboTips[id];
    if (!tips) {
        // Created on the first tip, so combos that never get a tip cost nothing.
        tips = std::make_shared<ComboTips>(impl.window, id);
    }
    tips->Set(index, text);
}

// Windows timers are periodic, and SetTimer raises periods below USER_TIMER_MINIMUM to it.
void StartTimer(Dialog::Impl& impl, int timerId, unsigned milliseconds) {
    ::SetTimer(impl.window, static_cast<UINT_PTR>(timerId), milliseconds, nullptr);
}

// KillTimer also removes an expiry already waiting in the queue.
void StopTimer(Dialog::Impl& impl, int timerId) {
    ::KillTimer(impl.window, static_cast<UINT_PTR>(timerId));
}

// Each item follows a separator, as the framework's About item does.
void AppendWindowMenuItem(Dialog::Impl& impl, unsigned commandId, const std::string& text) {
    // FALSE returns the window's own copy of the menu, which can be changed, rather than resetting
    // it.
    HMENU menu = GetSystemMenu(impl.window, FALSE);
    if (!menu) {
        return;
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, commandId, Widen(text).c_str());
    // WM_SYSCOMMAND keeps its low four bits for the system, so the id is stored masked, as it will
    // be compared. For example, 0x0011 is kept as 0x0010.
    impl.windowMenu.push_back(commandId & 0xFFF0);
}

}  // namespace native

}  // namespace win
