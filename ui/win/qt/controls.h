#pragma once
// The controls of a template as Qt widgets, and the per-kind operations that the Window
// interface performs on them.

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "ui/win/dialog_template.h"
#include "ui/win/qt/dialog_units.h"

namespace win {

struct Control {
    int id;
    Kind kind;
    uint32_t style;
    QWidget* widget;

    bool IsMultiLineEdit() const { return kind == Kind::Edit && (style & ES_MULTILINE); }
    bool TakesFocus() const;  // can hold the keyboard focus at all (group boxes and labels cannot)
    // The widgets that take the focus, in tab order (the IP control has four fields).
    std::vector<QWidget*> FocusWidgets() const;
};

// Creates the widget at its place, shown or hidden and enabled or disabled by the template.
Control CreateControl(const ControlTemplate& tpl, const BaseUnits& units, const QIcon& icon, QWidget* parent);

// Text on the window interface: "\r\n" between lines, whatever the widget uses inside.
QString ControlText(const Control& control);
void SetControlText(const Control& control, const QString& text);

int ControlCheck(const Control& control);
void SetControlCheck(const Control& control, int state);
int ControlCurSel(const Control& control);
void SetControlCurSel(const Control& control, int index);
std::array<uint8_t, 4> ControlAddress(const Control& control);
void SetControlAddress(const Control& control, const std::array<uint8_t, 4>& address);

}  // namespace win
