#include "ui/win/qt/dialog_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "ui/win/qt/combo_box.h"
#include "ui/win/qt/dialog_impl.h"
#include "ui/win/qt/static_text.h"

namespace win {

namespace {

constexpr unsigned kMinTimerMs = 10;  // USER_TIMER_MINIMUM

class PostedMessage : public QEvent {
public:
    PostedMessage(unsigned message, uintptr_t wParam, intptr_t lParam)
        : QEvent(Type()), message(message), wParam(wParam), lParam(lParam) {}

    static QEvent::Type Type() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    unsigned message;
    uintptr_t wParam;
    intptr_t lParam;
};

Qt::WindowFlags FrameFlags(const DialogTemplate& tpl, QWidget* owner) {
    // An owned dialog is a dialog window; one without an owner is the application's own window,
    // with a task bar button. No maximize box and no help button, as the templates ask.
    Qt::WindowFlags flags = (owner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                            Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (tpl.style & WS_MINIMIZEBOX) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    return flags;
}

}  // namespace

DialogWindow::DialogWindow(Dialog::Impl& impl, const DialogTemplate& tpl, QWidget* owner)
    : QDialog(owner, FrameFlags(tpl, owner)), m_impl(impl) {
    setWindowTitle(QString::fromUtf8(tpl.caption));
    setFont(DialogFont(tpl.fontFace, tpl.pointSize));
    m_units = MeasureBaseUnits(font());
    // The template lays out the client area; a menu bar sits above it and the window grows by
    // the bar's height, so every control keeps its place relative to the others.
    const int menuHeight = CreateMenuBar(tpl);
    const QSize client(MulDiv(tpl.cx, m_units.cx, 4), MulDiv(tpl.cy, m_units.cy, 8));
    setFixedSize(client.width(), client.height() + menuHeight);
    QWidget* area = this;
    if (menuHeight > 0) {
        area = new QWidget(this);
        area->setGeometry(0, menuHeight, client.width(), client.height());
    }
    const QIcon icon = QApplication::windowIcon();
    setWindowIcon(icon);

    for (const ControlTemplate& ct : tpl.controls) {
        m_controls.push_back(CreateControl(ct, m_units, icon, area));
    }
    QWidget* previousStop = nullptr;
    for (size_t i = 0; i < m_controls.size(); ++i) {
        const Control& control = m_controls[i];
        const int id = control.id;
        if (auto* button = dynamic_cast<QAbstractButton*>(control.widget)) {
            connect(button, &QAbstractButton::clicked, this, [this, id] { m_impl.Command(id); });
        }
        if (auto* combo = dynamic_cast<ComboBox*>(control.widget)) {
            combo->OnDropDown([this, id] { m_impl.DropDown(id); });
        }
        if (auto* label = dynamic_cast<StaticText*>(control.widget)) {
            auto next = std::find_if(m_controls.begin() + i + 1, m_controls.end(), [](const Control& c) {
                return c.TakesFocus() && (c.style & WS_TABSTOP);
            });
            if (next != m_controls.end()) {
                label->SetMnemonicTarget(next->FocusWidgets().front());
            }
        }
        for (QWidget* focus : control.FocusWidgets()) {
            focus->installEventFilter(this);
            if (control.style & WS_TABSTOP) {
                if (previousStop) {
                    setTabOrder(previousStop, focus);
                }
                previousStop = focus;
            }
        }
    }
    // Frames below the controls they hold, whatever their place in the template.
    for (const Control& control : m_controls) {
        if (control.kind == Kind::GroupBox) {
            control.widget->lower();
        }
    }
}

int DialogWindow::CreateMenuBar(const DialogTemplate& tpl) {
    if (tpl.menu.empty()) {
        return 0;
    }
    m_menuBar = new QMenuBar(this);
    // In the window, as on the platform the templates come from, never in a global bar.
    m_menuBar->setNativeMenuBar(false);
    for (const MenuTemplate& menuTpl : tpl.menu) {
        QMenu* menu = m_menuBar->addMenu(QString::fromUtf8(menuTpl.text));
        for (const MenuItemTemplate& item : menuTpl.items) {
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromUtf8(item.text));
            if (item.shortcut && *item.shortcut) {
                action->setShortcut(
                    QKeySequence(QString::fromUtf8(item.shortcut), QKeySequence::PortableText));
            }
            action->setEnabled(item.enabled);
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { m_impl.Command(id); });
            m_menuActions.emplace(id, action);
        }
    }
    const int height = m_menuBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, MulDiv(tpl.cx, m_units.cx, 4), height);
    return height;
}

QAction* DialogWindow::MenuAction(int id) const {
    auto it = m_menuActions.find(id);
    return it == m_menuActions.end() ? nullptr : it->second;
}

const Control* DialogWindow::Find(int id) const {
    auto it =
        std::find_if(m_controls.begin(), m_controls.end(), [id](const Control& c) { return c.id == id; });
    return it == m_controls.end() ? nullptr : &*it;
}

void DialogWindow::FocusFirstControl() {
    for (const Control& control : m_controls) {
        if (!(control.style & WS_TABSTOP)) {
            continue;
        }
        for (QWidget* focus : control.FocusWidgets()) {
            if (focus->isEnabledTo(this) && focus->isVisibleTo(this)) {
                focus->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    }
}

void DialogWindow::StartTimer(int timerId, unsigned milliseconds) {
    QTimer*& timer = m_timers[timerId];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timerId] { m_impl.Timer(timerId); });
    }
    timer->start(int(std::clamp<unsigned>(milliseconds, kMinTimerMs, INT_MAX)));
}

void DialogWindow::StopTimer(int timerId) {
    auto it = m_timers.find(timerId);
    if (it != m_timers.end()) {
        it->second->stop();
    }
}

void DialogWindow::AppendWindowMenuItem(unsigned commandId, const QString& text) {
    m_windowMenu.emplace_back(commandId, text);
}

void DialogWindow::Post(QObject* window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    QCoreApplication::postEvent(window, new PostedMessage(message, wParam, lParam));
}

bool DialogWindow::event(QEvent* event) {
    // Other threads post calls and messages while they hold this lock. Qt hands the events over
    // with its own locking, which ThreadSanitizer cannot see in an uninstrumented Qt; taking the
    // lock before reading an event makes the hand-over visible to it as well.
    { std::lock_guard lock(m_impl.mutex); }
    if (event->type() == PostedMessage::Type()) {
        auto* posted = static_cast<PostedMessage*>(event);
        m_impl.Message(posted->message, posted->wParam, posted->lParam);
        return true;
    }
    return QDialog::event(event);
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && HandleDialogKey(static_cast<QKeyEvent*>(event), watched)) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    if (!HandleDialogKey(event, this)) {
        QDialog::keyPressEvent(event);
    }
}

bool DialogWindow::HandleDialogKey(QKeyEvent* key, QObject* target) {
    if (key->key() == Qt::Key_Escape) {
        CommandKey(IDCANCEL);
        return true;
    }
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
        return false;
    }
    // A multi-line edit without ES_WANTRETURN leaves Enter to the dialog; Ctrl+Enter breaks the line.
    auto* edit = dynamic_cast<QPlainTextEdit*>(target);
    if (edit && (key->modifiers() & Qt::ControlModifier)) {
        if (!edit->isReadOnly()) {
            edit->insertPlainText(QStringLiteral("\n"));
        }
        return true;
    }
    EnterKey();
    return true;
}

void DialogWindow::EnterKey() {
    auto* focused = dynamic_cast<QPushButton*>(QApplication::focusWidget());
    if (focused && focused->window() == this) {
        focused->click();
        return;
    }
    if (!m_impl.enterEndsDialog) {
        return;
    }
    auto def = std::find_if(m_controls.begin(), m_controls.end(),
                            [](const Control& c) { return c.kind == Kind::DefPushButton; });
    CommandKey(def == m_controls.end() ? IDOK : def->id);
}

// As the dialog manager does: the command goes out unless its control exists and is disabled.
void DialogWindow::CommandKey(int id) {
    const Control* control = Find(id);
    if (control && !control->widget->isEnabledTo(this)) {
        QApplication::beep();
        return;
    }
    m_impl.Command(id);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    // The close box and Alt+F4 are Cancel; whether the dialog ends is OnCancel's decision.
    event->ignore();
    CommandKey(IDCANCEL);
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (m_windowMenu.empty()) {
        event->ignore();
        return;
    }
    QMenu menu(this);
    for (const auto& [commandId, text] : m_windowMenu) {
        // Each item follows a separator, as items appended to the system menu do; Qt drops a
        // separator that would open the menu.
        menu.addSeparator();
        menu.addAction(text)->setData(commandId);
    }
    if (QAction* chosen = menu.exec(event->globalPos())) {
        m_impl.SysCommand(chosen->data().toUInt());
    }
}

}  // namespace win
