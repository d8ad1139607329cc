#include "ui/win/qt/static_text.h"

namespace win {

namespace {

QString WithoutMnemonic(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        shown += text[i];
    }
    return shown;
}

}  // namespace

StaticText::StaticText(bool prefix, QWidget* parent) : QLabel(parent), m_prefix(prefix) {
    setTextFormat(Qt::PlainText);
}

void StaticText::SetRawText(const QString& text) {
    m_raw = text;
    // Qt reads "&" as a mnemonic only in a label with a buddy; without one it would show it.
    setText(m_prefix && !buddy() ? WithoutMnemonic(text) : text);
}

void StaticText::SetMnemonicTarget(QWidget* target) {
    if (m_prefix) {
        setBuddy(target);
        SetRawText(m_raw);
    }
}

}  // namespace win
