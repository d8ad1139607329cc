#include "tests/support/window_driver.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <mutex>

#include "ui/win/dialog_impl.h"

namespace testing_support {

WindowDriver::WindowDriver(win::Dialog& dialog) : m_dialog(dialog) {
    win::SetMessageBoxPresenter([this](const win::MessageBoxRequest& request) {
        m_boxes.push_back(request);
        if (m_whileBoxOpen) {
            m_whileBoxOpen(request);
        }
        if (request.buttons == win::Buttons::YesNo && !m_answers.empty()) {
            win::Answer answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        }
        return request.defaultAnswer;
    });
    win::SetFileDialogPresenter([this](const win::FileDialogRequest& request) -> std::optional<std::string> {
        m_fileDialogs.push_back(request);
        if (m_files.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> path = m_files.front();
        m_files.pop_front();
        return path;
    });
}

WindowDriver::~WindowDriver() {
    win::SetMessageBoxPresenter({});
    win::SetFileDialogPresenter({});
}

int WindowDriver::Run(const std::function<void()>& script) {
    QTimer::singleShot(0, [this, &script] {
        script();
        if (!m_dialog.impl()->ended) {
            m_dialog.EndDialog(kEndedByDriver);
        }
    });
    return m_dialog.DoModal();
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

void WindowDriver::PumpFor(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    PumpUntil([until] { return std::chrono::steady_clock::now() >= until; }, span + std::chrono::seconds(1));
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

void WindowDriver::Focus(int id) {
    const win::DialogWindow* window = m_dialog.impl()->window.get();
    const win::Control* control = window ? window->Find(id) : nullptr;
    if (control == nullptr || control->FocusWidgets().empty()) {
        return;
    }
    QWidget* target = control->FocusWidgets().front();
    m_dialog.impl()->window->activateWindow();
    target->setFocus(Qt::MouseFocusReason);
    PumpUntil([target] { return QApplication::focusWidget() == target; });
}

bool WindowDriver::HasFocus(int id) const {
    const win::DialogWindow* window = m_dialog.impl()->window.get();
    const win::Control* control = window ? window->Find(id) : nullptr;
    if (control == nullptr) {
        return false;
    }
    const auto widgets = control->FocusWidgets();
    return std::find(widgets.begin(), widgets.end(), QApplication::focusWidget()) != widgets.end();
}

void WindowDriver::Press(Key key) {
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr) {
        target = m_dialog.impl()->window.get();
    }
    if (target == nullptr) {
        return;
    }
    const Qt::Key qtKey = key == Key::Enter    ? Qt::Key_Return
                          : key == Key::Escape ? Qt::Key_Escape
                                               : Qt::Key_Tab;
    QTest::keyClick(target, qtKey);
    // Let a queued close or click settle.
    PumpFor(std::chrono::milliseconds(20));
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

bool WindowDriver::AwaitBoxCount(size_t count, std::chrono::milliseconds timeout) {
    return PumpUntil([&] { return m_boxes.size() >= count; }, timeout);
}

}  // namespace testing_support
