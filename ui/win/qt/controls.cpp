/*
 * Turns control templates into Qt widgets and reads and writes them for the dialog. CreateControl
 * converts the template's dialog units to pixels, builds the widget for its Kind, then applies
 * geometry, enabling, visibility and focus policy from the style bits. The accessors below pick
 * their action by the widget's dynamic type. A widget of another type reads as empty text, 0, -1
 * or a zero address, and ignores writes. Texts cross this boundary with "\r\n" between lines,
 * while multi-line widgets hold "\n".
 */
#include "ui/win/qt/controls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "ui/win/qt/combo_box.h"
#include "ui/win/qt/ip_address_edit.h"
#include "ui/win/qt/list_view.h"
#include "ui/win/qt/static_text.h"

namespace win {

namespace {

QString FromWindowLines(QString text) {
    // "a\r\nb" becomes "a\nb"; a lone "\n" is kept.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString ToWindowLines(QString text) {
    // Text from toPlainText holds only "\n", so each becomes "\r\n" without doubling.
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// Read-only edits show the window colour, as on the platform the templates come from.
void ShowReadOnly(QWidget* edit) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
}

QWidget* CreateEdit(const ControlTemplate& tpl, QWidget* parent) {
    const QString text = QString::fromUtf8(tpl.text);
    // ES_MULTILINE chooses QPlainTextEdit over QLineEdit; ES_READONLY applies to both.
    bool readOnly = tpl.style & ES_READONLY;
    if (!(tpl.style & ES_MULTILINE)) {
        auto* edit = new QLineEdit(text, parent);
        // Single-line edits get a frame only with WS_BORDER.
        edit->setFrame(tpl.style & WS_BORDER);
        edit->setReadOnly(readOnly);
        if (tpl.style & ES_PASSWORD) {
            edit->setEchoMode(QLineEdit::Password);
        }
        if (readOnly) {
            ShowReadOnly(edit);
        }
        return edit;
    }
    auto* edit = new QPlainTextEdit(FromWindowLines(text), parent);
    if (!(tpl.style & WS_BORDER)) {
        edit->setFrameShape(QFrame::NoFrame);
    }
    edit->setReadOnly(readOnly);
    // Tab moves the focus on instead of typing a tab character.
    edit->setTabChangesFocus(true);
    // Without horizontal scrolling a multi-line edit wraps its lines at the box's width.
    edit->setLineWrapMode((tpl.style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                       : QPlainTextEdit::WidgetWidth);
    // Vertical scroll bars follow WS_VSCROLL; horizontal ones are always off, even when lines do
    // not wrap.
    edit->setVerticalScrollBarPolicy((tpl.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                              : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (readOnly) {
        ShowReadOnly(edit);
    }
    return edit;
}

// `size` is the control's pixel size and is used only to scale the icon.
QWidget* CreateWidget(const ControlTemplate& tpl, const QIcon& icon, const QSize& size, QWidget* parent) {
    const QString text = QString::fromUtf8(tpl.text);
    switch (tpl.kind) {
        case Kind::PushButton:
        case Kind::DefPushButton: {
            auto* button = new QPushButton(text, parent);
            // Enter is the dialog's business (see DialogWindow), not the focused button's.
            button->setAutoDefault(false);
            // Only DefPushButton is marked default.
            button->setDefault(tpl.kind == Kind::DefPushButton);
            return button;
        }
        case Kind::CheckBox: {
            auto* box = new QCheckBox(text, parent);
            if (tpl.style & BS_LEFTTEXT) {
                // Right-to-left layout puts the box to the right of its text.
                box->setLayoutDirection(Qt::RightToLeft);
            }
            return box;
        }
        case Kind::Edit:
            return CreateEdit(tpl, parent);
        case Kind::ComboBox:
            return new ComboBox(tpl.items, tpl.style & CBS_SORT, parent);
        case Kind::GroupBox: {
            auto* group = new QGroupBox(text, parent);
            // A frame only: the controls inside are its siblings, and clicks reach them through it.
            group->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The title sits on the frame line, as the templates were laid out for; styles that put
            // it above the line push the frame into the controls near the top of the box.
            const int half = group->fontMetrics().height() / 2;
            group->setStyleSheet(
                QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
                               "QGroupBox::title { subcontrol-origin: margin; left: %2px;"
                               " padding: 0px 2px; }")
                    .arg(half)
                    .arg(half));
            return group;
        }
        case Kind::Label: {
            // The first argument is true unless the template sets SS_NOPREFIX.
            auto* label = new StaticText(!(tpl.style & SS_NOPREFIX), parent);
            label->setAlignment(Qt::AlignLeft |
                                ((tpl.style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop));
            // A left-aligned static wraps its words; a vertically centred one is a single line.
            label->setWordWrap(!(tpl.style & SS_CENTERIMAGE));
            label->SetRawText(text);
            return label;
        }
        case Kind::Icon: {
            auto* label = new QLabel(parent);
            // The icon is a square fitting the smaller side, e.g. a 32x20 control shows a 20x20
            // pixmap.
            int side = std::min(size.width(), size.height());
            if (!icon.isNull() && side > 0) {
                label->setPixmap(icon.pixmap(QSize(side, side)));
            }
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case Kind::ProgressBar: {
            auto* bar = new QProgressBar(parent);
            // The range 0 to 100 makes the value a percentage.
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            return bar;
        }
        case Kind::IpAddress:
            return new IpAddressEdit(parent);
        case Kind::ListView:
            return new ListView(parent);
    }
    // Reached only for a Kind value outside the listed ones; such a control is an empty widget.
    return new QWidget(parent);
}

}  // namespace

bool Control::TakesFocus() const {
    // Group boxes, labels, icons and progress bars never take the focus.
    return kind != Kind::GroupBox && kind != Kind::Label && kind != Kind::Icon && kind != Kind::ProgressBar;
}

std::vector<QWidget*> Control::FocusWidgets() const {
    if (!TakesFocus()) {
        return {};
    }
    // An IP address control takes the focus in its four fields, in order, not in its container.
    if (auto* ip = dynamic_cast<IpAddressEdit*>(widget)) {
        return {ip->Field(0), ip->Field(1), ip->Field(2), ip->Field(3)};
    }
    return {widget};
}

Control CreateControl(const ControlTemplate& tpl, const BaseUnits& units, const QIcon& icon,
                      QWidget* parent) {
    QRect rect = DialogUnitsToPixels(units, tpl.x, tpl.y, tpl.cx, tpl.cy);
    Control control{tpl.id, tpl.kind, tpl.style, CreateWidget(tpl, icon, rect.size(), parent)};
    if (tpl.kind == Kind::ComboBox) {
        // A combo box's template height includes its dropped-down list; the box is one line high.
        rect.setHeight(control.widget->sizeHint().height());
    }
    control.widget->setGeometry(rect);
    control.widget->setEnabled(!(tpl.style & WS_DISABLED));
    if (!(tpl.style & WS_VISIBLE)) {
        control.widget->hide();
    }
    // Tab stops take the focus by Tab and by click; edits without one still take it by click.
    Qt::FocusPolicy policy = Qt::NoFocus;
    if (control.TakesFocus()) {
        bool typed = tpl.kind == Kind::Edit || tpl.kind == Kind::ComboBox || tpl.kind == Kind::IpAddress;
        policy = (tpl.style & WS_TABSTOP) ? Qt::StrongFocus : (typed ? Qt::ClickFocus : Qt::NoFocus);
    }
    // The container is cleared first. For most controls the loop then sets the same widget again,
    // while an IP address container stays NoFocus.
    control.widget->setFocusPolicy(Qt::NoFocus);
    for (QWidget* focus : control.FocusWidgets()) {
        focus->setFocusPolicy(policy);
    }
    return control;
}

// Buttons are tested first, so push buttons and check boxes both return their caption. Icons,
// progress bars and list views read as empty.
QString ControlText(const Control& control) {
    QWidget* w = control.widget;
    if (auto* button = dynamic_cast<QAbstractButton*>(w)) {
        return button->text();
    }
    if (auto* group = dynamic_cast<QGroupBox*>(w)) {
        return group->title();
    }
    if (auto* label = dynamic_cast<StaticText*>(w)) {
        return label->RawText();
    }
    if (auto* edit = dynamic_cast<QLineEdit*>(w)) {
        return edit->text();
    }
    if (auto* edit = dynamic_cast<QPlainTextEdit*>(w)) {
        return ToWindowLines(edit->toPlainText());
    }
    if (auto* combo = dynamic_cast<ComboBox*>(w)) {
        // Returns what the field shows, whether it was typed or chosen from the list.
        return combo->currentText();
    }
    if (auto* ip = dynamic_cast<IpAddressEdit*>(w)) {
        return ip->Text();
    }
    return {};
}

void SetControlText(const Control& control, const QString& text) {
    QWidget* w = control.widget;
    if (auto* button = dynamic_cast<QAbstractButton*>(w)) {
        button->setText(text);
    } else if (auto* group = dynamic_cast<QGroupBox*>(w)) {
        group->setTitle(text);
    } else if (auto* label = dynamic_cast<StaticText*>(w)) {
        label->SetRawText(text);
    } else if (auto* edit = dynamic_cast<QLineEdit*>(w)) {
        edit->setText(text);
    } else if (auto* edit = dynamic_cast<QPlainTextEdit*>(w)) {
        edit->setPlainText(FromWindowLines(text));
    } else if (auto* combo = dynamic_cast<ComboBox*>(w)) {
        // SetEditText marks the text as typed, so ControlCurSel reads -1 afterwards.
        combo->SetEditText(text);
    } else if (auto* ip = dynamic_cast<IpAddressEdit*>(w)) {
        ip->SetText(text);
    }
}

int ControlCheck(const Control& control) {
    auto* box = dynamic_cast<QCheckBox*>(control.widget);
    // Reads 1 or 0 only, and 0 for a control that is not a check box.
    return box && box->isChecked() ? 1 : 0;
}

void SetControlCheck(const Control& control, int state) {
    if (auto* box = dynamic_cast<QCheckBox*>(control.widget)) {
        // Any non-zero state checks the box.
        box->setChecked(state != 0);
    }
}

int ControlCurSel(const Control& control) {
    auto* combo = dynamic_cast<ComboBox*>(control.widget);
    // -1 both for a combo box with nothing chosen and for other controls.
    return combo ? combo->CurSel() : -1;
}

void SetControlCurSel(const Control& control, int index) {
    if (auto* combo = dynamic_cast<ComboBox*>(control.widget)) {
        combo->SetCurSel(index);
    }
}

std::array<uint8_t, 4> ControlAddress(const Control& control) {
    auto* ip = dynamic_cast<IpAddressEdit*>(control.widget);
    // A control that is not an IP address reads as all zeros.
    return ip ? ip->Address() : std::array<uint8_t, 4>{};
}

void SetControlAddress(const Control& control, const std::array<uint8_t, 4>& address) {
    if (auto* ip = dynamic_cast<IpAddressEdit*>(control.widget)) {
        ip->SetAddress(address);
    }
}

}  // namespace win
