/*
 * Implements the address control as a framed row of four line edits with dot labels between them.
 * Each field takes up to three digits through one shared validator. User edits go through
 * OnEdited, which caps the value and may advance focus. The frame filters its fields' key presses
 * to move between fields. Address and Text read the fields through FieldValue, so a blank field
 * reads 0. SetAddress and SetText write the fields directly.
 */
#include "ui/win/qt/ip_address_edit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpressionValidator>

namespace win {

namespace {

// The highest value of one field; both reading and editing cap to it.
constexpr int kMaxOctet = 255;

int FieldValue(const QLineEdit* field) {
    // A blank field reads 0, and larger numbers are capped. Text like "300" that reaches a field
    // without going through OnEdited still reads 255.
    return field->text().isEmpty() ? 0 : std::min(field->text().toInt(), kMaxOctet);
}

}  // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    // One validator, owned by the frame, serves all four fields. It admits zero to three digits,
    // so a field can stay empty and "999" passes; the range is checked in OnEdited.
    auto* validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            layout->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(3);
        field->setValidator(validator);
        // The frame sees each field's key presses first, in eventFilter.
        field->installEventFilter(this);
        // textEdited fires only for user edits, not for setText. SetAddress and SetText therefore
        // neither cap nor jump fields. The index is captured by value per field.
        connect(field, &QLineEdit::textEdited, this, [this, i] { OnEdited(i); });
        layout->addWidget(field, 1);
        m_fields[i] = field;
    }
    // Focus given to the frame goes to the first field.
    setFocusProxy(m_fields[0]);
}

std::array<uint8_t, 4> IpAddressEdit::Address() const {
    std::array<uint8_t, 4> address{};
    for (int i = 0; i < 4; ++i) {
        // FieldValue never exceeds 255, so the cast cannot wrap.
        address[i] = uint8_t(FieldValue(m_fields[i]));
    }
    return address;
}

void IpAddressEdit::SetAddress(const std::array<uint8_t, 4>& address) {
    for (int i = 0; i < 4; ++i) {
        m_fields[i]->setText(QString::number(address[i]));
    }
}

QString IpAddressEdit::Text() const {
    auto address = Address();
    return QStringLiteral("%1.%2.%3.%4").arg(address[0]).arg(address[1]).arg(address[2]).arg(address[3]);
}

void IpAddressEdit::SetText(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // Missing parts and non-numbers leave a field blank, because ok stays false. Negatives are
        // blanked and values above 255 are capped: "10.300" gives 10, 255, blank, blank.
        int value = i < parts.size() ? parts[i].trimmed().toInt(&ok) : 0;
        m_fields[i]->setText(ok && value >= 0 ? QString::number(std::min(value, kMaxOctet)) : QString());
    }
}

void IpAddressEdit::OnEdited(int index) {
    QLineEdit* field = m_fields[index];
    // The validator lets "256" through, so it is replaced by 255. The text is selected so the next
    // digit overwrites it.
    if (field->text().toInt() > kMaxOctet) {
        field->setText(QString::number(kMaxOctet));
        field->selectAll();
        QApplication::beep();
        return;
    }
    // A third digit typed at the end of a field moves to the next field and selects it; the last
    // field stays put.
    if (field->text().size() == 3 && field->cursorPosition() == 3 && index < 3) {
        MoveTo(index + 1, false);
    }
}

// With atEnd the cursor goes after the text with nothing selected, for moving backwards. Otherwise
// the whole field is selected, so typing replaces it.
void IpAddressEdit::MoveTo(int index, bool atEnd) {
    QLineEdit* field = m_fields[index];
    field->setFocus(Qt::OtherFocusReason);
    if (atEnd) {
        field->deselect();
        field->end(false);
    } else {
        field->selectAll();
    }
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses are handled here; other events keep the base behaviour.
    if (event->type() != QEvent::KeyPress) {
        return QFrame::eventFilter(watched, event);
    }
    int index = 0;
    while (index < 4 && m_fields[index] != watched) {
        ++index;
    }
    // A watched object that is not one of the four fields is passed on unhandled.
    if (index == 4) {
        return false;
    }
    QLineEdit* field = m_fields[index];
    auto* key = static_cast<QKeyEvent*>(event);
    // While text is selected the cursor counts as neither at the start nor at the end, so the
    // arrows act inside the field.
    bool atStart = field->cursorPosition() == 0 && !field->hasSelectedText();
    bool atEnd = field->cursorPosition() == field->text().size() && !field->hasSelectedText();
    switch (key->key()) {
        case Qt::Key_Period:
        case Qt::Key_Space:
            // An empty field stays put, so a doubled dot does not skip a field.
            if (index < 3 && !field->text().isEmpty()) {
                MoveTo(index + 1, false);
            }
            // The key is consumed even when focus stays, so no dot or space reaches the field.
            return true;
        case Qt::Key_Right:
            if (atEnd && index < 3) {
                MoveTo(index + 1, false);
                // setCursorPosition drops the selection MoveTo made and leaves the cursor at the
                // start of the next field.
                m_fields[index + 1]->setCursorPosition(0);
                return true;
            }
            return false;
        case Qt::Key_Left:
            if (atStart && index > 0) {
                MoveTo(index - 1, true);
                return true;
            }
            return false;
        case Qt::Key_Backspace:
            // Backspace in a field with text deletes normally; only an empty field moves back to
            // the end of the previous one.
            if (field->text().isEmpty() && index > 0) {
                MoveTo(index - 1, true);
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace win
