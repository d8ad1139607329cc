// The control primitives of the Qt backend: each finds the control's widget by id and does what
// the Window interface asks of its kind.

#include "ui/win/dialog_native.h"

#include <QVariant>

#include "ui/win/qt/combo_box.h"
#include "ui/win/qt/dialog_impl.h"

namespace win {

namespace {

// Null when no window is open, since the run resets it, or when no control has the id; each
// primitive below then does nothing or returns a neutral value.
const Control* Find(Dialog::Impl& impl, int id) {
    return impl.window ? impl.window->Find(id) : nullptr;
}

}  // namespace

Dialog::Dialog(const DialogTemplate& tpl, Dialog* owner)
    : m_template(tpl), m_owner(owner), m_impl(std::make_unique<Impl>(*this)) {}

Dialog::~Dialog() {
    // A window made by Create that is still open goes with its dialog; OnDestroy belongs to the
    // derived class, which is gone by now.
    if (m_impl->modeless && m_impl->window) {
        // Cleared under the lock, so that other threads stop routing calls to the window before it
        // is destroyed along with m_impl.
        std::lock_guard lock(m_impl->mutex);
        m_impl->live = nullptr;
    }
    // Lets go of any caller still waiting on another thread; Close at the end of a run passes
    // false here instead.
    m_impl->ReleaseCallers(true);
}

Dialog::Core& Dialog::core() const {
    return *m_impl;
}

namespace native {

std::string Text(Dialog::Impl& impl, int id) {
    const Control* control = Find(impl, id);
    return control ? ControlText(*control).toStdString() : std::string();
}

void SetText(Dialog::Impl& impl, int id, const std::string& text) {
    if (const Control* control = Find(impl, id)) {
        SetControlText(*control, QString::fromStdString(text));
    }
}

bool Enabled(Dialog::Impl& impl, int id) {
    const Control* control = Find(impl, id);
    // isEnabledTo counts the control's own flag and those of its parents inside the window, but
    // not the window itself, so a control in a disabled group reads as disabled.
    return control && control->widget->isEnabledTo(impl.window.get());
}

void Enable(Dialog::Impl& impl, int id, bool enable) {
    if (const Control* control = Find(impl, id)) {
        control->widget->setEnabled(enable);
    }
}

bool Shown(Dialog::Impl& impl, int id) {
    const Control* control = Find(impl, id);
    // isVisibleTo answers whether the control would show once the window does, so the answer holds
    // before the window is shown.
    return control && control->widget->isVisibleTo(impl.window.get());
}

void Show(Dialog::Impl& impl, int id, bool show) {
    if (const Control* control = Find(impl, id)) {
        control->widget->setVisible(show);
    }
}

int Check(Dialog::Impl& impl, int id) {
    const Control* control = Find(impl, id);
    // 0, unchecked, when there is no window or no such control.
    return control ? ControlCheck(*control) : 0;
}

void SetCheck(Dialog::Impl& impl, int id, int state) {
    if (const Control* control = Find(impl, id)) {
        SetControlCheck(*control, state);
    }
}

int CurSel(Dialog::Impl& impl, int id) {
    const Control* control = Find(impl, id);
    // -1 means no selection.
    return control ? ControlCurSel(*control) : -1;
}

void SetCurSel(Dialog::Impl& impl, int id, int index) {
    if (const Control* control = Find(impl, id)) {
        SetControlCurSel(*control, index);
    }
}

std::array<uint8_t, 4> Address(Dialog::Impl& impl, int id) {
    const Control* control = Find(impl, id);
    return control ? ControlAddress(*control) : std::array<uint8_t, 4>{};
}

void SetAddress(Dialog::Impl& impl, int id, const std::array<uint8_t, 4>& address) {
    if (const Control* control = Find(impl, id)) {
        SetControlAddress(*control, address);
    }
}

void SetComboItemToolTip(Dialog::Impl& impl, int id, int index, const std::string& text) {
    const Control* control = Find(impl, id);
    auto* combo = control ? dynamic_cast<ComboBox*>(control->widget) : nullptr;
    // An index outside 0..count-1 is ignored; an empty text stores a null QVariant, which clears
    // the item's tooltip rather than setting an empty one.
    if (combo && index >= 0 && index < combo->count()) {
        combo->setItemData(index, text.empty() ? QVariant() : QVariant(QString::fromStdString(text)),
                           Qt::ToolTipRole);
    }
}

void StartTimer(Dialog::Impl& impl, int timerId, unsigned milliseconds) {
    impl.window->StartTimer(timerId, milliseconds);
}

void StopTimer(Dialog::Impl& impl, int timerId) {
    impl.window->StopTimer(timerId);
}

void AppendWindowMenuItem(Dialog::Impl& impl, unsigned commandId, const std::string& text) {
    // Only recorded here: the items appear in the window's right-click menu, each after a
    // separator, and a choice reaches SysCommand with commandId.
    impl.window->AppendWindowMenuItem(commandId, QString::fromStdString(text));
}

}  // namespace native

}  // namespace win
