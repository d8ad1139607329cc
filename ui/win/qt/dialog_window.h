#pragma once
// The Qt window of one modal run of a Dialog: built from the template, it owns the controls and
// the timers and carries out the framework's keyboard rules (Enter, Esc, the close box).

#include <QDialog>
#include <QString>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "ui/win/dialog.h"
#include "ui/win/qt/controls.h"
#include "ui/win/qt/dialog_units.h"

class QAction;
class QMenuBar;
class QTimer;

namespace win {

class DialogWindow : public QDialog {
public:
    DialogWindow(Dialog::Impl& impl, const DialogTemplate& tpl, QWidget* owner);

    // The first control with the id in template order, or null.
    const Control* Find(int id) const;
    const std::vector<Control>& Controls() const { return m_controls; }
    BaseUnits Units() const { return m_units; }

    // The framework's initial focus: the first visible, enabled control with a tab stop.
    void FocusFirstControl();

    // Windows timers are periodic, and no shorter than 10 ms.
    void StartTimer(int timerId, unsigned milliseconds);
    void StopTimer(int timerId);

    void AppendWindowMenuItem(unsigned commandId, const QString& text);

    // The menu bar's item with the id, or null. The bar is null for a template without a menu.
    QAction* MenuAction(int id) const;
    QMenuBar* MenuBar() const { return m_menuBar; }

    // Handled in posting order on the window thread.
    static void Post(QObject* window, unsigned message, uintptr_t wParam, intptr_t lParam);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Builds the template's menu bar; returns its height, 0 for none.
    int CreateMenuBar(const DialogTemplate& tpl);
    bool HandleDialogKey(QKeyEvent* key, QObject* target);
    void EnterKey();
    void CommandKey(int id);

    Dialog::Impl& m_impl;
    BaseUnits m_units;
    std::vector<Control> m_controls;
    std::map<int, QTimer*> m_timers;
    std::vector<std::pair<unsigned, QString>> m_windowMenu;
    QMenuBar* m_menuBar = nullptr;
    std::map<int, QAction*> m_menuActions;
};

}  // namespace win
