#include "tests/support/window_driver.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <mutex>

#include "ui/win/qt/dialog_impl.h"
#include "ui/win/qt/ip_address_edit.h"

namespace testing_support {

int WindowDriver::Run(win::Dialog& dialog, const std::function<void()>& script) {
    // A timer of this frame, so that it cannot fire into a later run if this one fails to start.
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, [&dialog, &script] {
        script();
        if (dialog.IsOpen() && !dialog.impl()->ended) {
            dialog.EndDialog(kEndedByDriver);
        }
    });
    start.start(0);
    return dialog.DoModal();
}

bool WindowDriver::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Wakes the wait below for conditions that no event of this thread announces, such as bytes
    // arriving at another process or a flag the worker sets.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QWidget* WindowDriver::Widget(int id) const {
    const win::DialogWindow* window = m_dialog.impl()->window.get();
    const win::Control* control = window ? window->Find(id) : nullptr;
    return control ? control->widget : nullptr;
}

QWidget* WindowDriver::Window() const {
    return m_dialog.impl()->window.get();
}

bool WindowDriver::Click(int id) {
    auto* button = dynamic_cast<QAbstractButton*>(Widget(id));
    if (button == nullptr) {
        return false;
    }
    button->click();
    return true;
}

namespace {

const win::Control* ControlOf(win::Dialog& dialog, int id) {
    const win::DialogWindow* window = dialog.impl()->window.get();
    return window ? window->Find(id) : nullptr;
}

void GiveFocus(win::Dialog& dialog, QWidget* target) {
    dialog.impl()->window->activateWindow();
    target->setFocus(Qt::MouseFocusReason);
    (void)QTest::qWaitFor([target] { return QApplication::focusWidget() == target; }, 5000);
}

}  // namespace

void WindowDriver::Focus(win::Dialog& dialog, int id) {
    const win::Control* control = ControlOf(dialog, id);
    if (control != nullptr && !control->FocusWidgets().empty()) {
        GiveFocus(dialog, control->FocusWidgets().front());
    }
}

void WindowDriver::FocusField(int id, int field) {
    if (auto* ip = dynamic_cast<win::IpAddressEdit*>(Widget(id))) {
        GiveFocus(m_dialog, ip->Field(field));
    }
}

int WindowDriver::FocusedField(int id) const {
    if (auto* ip = dynamic_cast<win::IpAddressEdit*>(Widget(id))) {
        for (int field = 0; field < 4; ++field) {
            if (QApplication::focusWidget() == ip->Field(field)) {
                return field;
            }
        }
    }
    return -1;
}

bool WindowDriver::HasFocus(int id) const {
    const win::Control* control = ControlOf(m_dialog, id);
    if (control == nullptr) {
        return false;
    }
    // Before the window was ever active, the widget that will have the focus once it is.
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr && m_dialog.impl()->window) {
        focus = m_dialog.impl()->window->focusWidget();
    }
    const auto widgets = control->FocusWidgets();
    return std::find(widgets.begin(), widgets.end(), focus) != widgets.end();
}

namespace {

// The focused control, else the window itself; null when no window is open.
QWidget* KeyTarget(win::Dialog& dialog) {
    QWidget* target = QApplication::focusWidget();
    return target != nullptr ? target : dialog.impl()->window.get();
}

void KeyClick(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (target != nullptr) {
        QTest::keyClick(target, key, modifiers);
    }
}

}  // namespace

void WindowDriver::Press(Key key, bool control) {
    static constexpr Qt::Key kKeys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Tab,
                                        Qt::Key_Left,   Qt::Key_Down,  Qt::Key_End,    Qt::Key_F4};
    Qt::KeyboardModifiers modifiers = control ? Qt::ControlModifier : Qt::NoModifier;
    if (key == Key::KeypadEnter) {
        modifiers |= Qt::KeypadModifier;
    }
    KeyClick(KeyTarget(m_dialog), kKeys[static_cast<int>(key)], modifiers);
    // Let a queued close or click settle.
    PumpFor(std::chrono::milliseconds(20));
}

void WindowDriver::PressControl(char letter) {
    KeyClick(KeyTarget(m_dialog), static_cast<Qt::Key>(Qt::Key_A + (letter - 'A')), Qt::ControlModifier);
    PumpFor(std::chrono::milliseconds(20));
}

void WindowDriver::Type(const std::string& text) {
    // One character at a time to the control focused then, so that a control that moves the
    // focus on (the IP address fields) hands the rest to the next one.
    for (QChar c : QString::fromStdString(text)) {
        QWidget* target = KeyTarget(m_dialog);
        if (target == nullptr) {
            break;
        }
        if (c.unicode() < 0x80) {
            QTest::keyClicks(target, QString(c));
        } else {
            // No key of its own: the character alone, as an input method delivers it.
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    PumpFor(std::chrono::milliseconds(20));
}

void WindowDriver::CloseBox(win::Dialog& dialog) {
    if (win::DialogWindow* window = dialog.impl()->window.get()) {
        window->close();
    }
    PumpFor(std::chrono::milliseconds(20));
}

bool WindowDriver::HasWindow(win::Dialog& dialog) {
    return dialog.impl()->window != nullptr;
}

bool WindowDriver::Shown(win::Dialog& dialog) {
    const win::DialogWindow* window = dialog.impl()->window.get();
    return window != nullptr && window->isVisible();
}

bool WindowDriver::Owns(win::Dialog& owner, win::Dialog& owned) {
    const win::DialogWindow* window = owned.impl()->window.get();
    return window != nullptr && owner.impl()->window != nullptr &&
           window->parentWidget() == owner.impl()->window.get();
}

std::vector<std::string> WindowDriver::ComboItems(int id) const {
    std::vector<std::string> items;
    if (auto* combo = dynamic_cast<QComboBox*>(Widget(id))) {
        for (int i = 0; i < combo->count(); ++i) {
            items.push_back(combo->itemText(i).toStdString());
        }
    }
    return items;
}

std::string WindowDriver::Clipboard() {
    return QApplication::clipboard()->text().toStdString();
}

void WindowDriver::SetClipboard(const std::string& text) {
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

void WindowDriver::DropDown(int id) {
    if (auto* combo = dynamic_cast<QComboBox*>(Widget(id))) {
        combo->showPopup();
        PumpFor(std::chrono::milliseconds(20));
        combo->hidePopup();
    }
}

void WindowDriver::ChooseWindowMenuItem(unsigned commandId) {
    m_dialog.impl()->SysCommand(commandId);
}

bool WindowDriver::CallPending() const {
    std::lock_guard lock(m_dialog.impl()->mutex);
    return !m_dialog.impl()->pending.empty();
}

bool WindowDriver::ChooseMenuItem(int id) {
    const win::DialogWindow* window = m_dialog.impl()->window.get();
    QAction* action = window ? window->MenuAction(id) : nullptr;
    if (action == nullptr) {
        return false;
    }
    // As a click on the item: a disabled item does nothing.
    if (action->isEnabled()) {
        action->trigger();
    }
    return true;
}

}  // namespace testing_support
