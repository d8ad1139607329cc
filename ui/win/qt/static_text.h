#pragma once
// A static text control. Unless the template says SS_NOPREFIX, "&" marks the next character as
// the mnemonic that moves the focus to the control after the label ("&&" shows one "&").

#include <QLabel>

namespace win {

class StaticText : public QLabel {
public:
    StaticText(bool prefix, QWidget* parent);

    QString RawText() const { return m_raw; }
    void SetRawText(const QString& text);
    // The control that the mnemonic focuses; without one the mnemonic is only not shown.
    void SetMnemonicTarget(QWidget* target);

private:
    bool m_prefix;
    QString m_raw;
};

}  // namespace win
