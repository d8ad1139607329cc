#include "ui/win/qt/combo_box.h"

#include <QLineEdit>
#include <QStringList>
#include <algorithm>

namespace win {

ComboBox::ComboBox(const std::vector<const char*>& items, bool sorted, QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // No completion: it would fill in and select entries from what is typed.
    setCompleter(nullptr);
    // QComboBox selects the entry matching the edit text when Enter is pressed or the field loses
    // the focus; here typed text never selects.
    disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_typed = true; });
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] { m_typed = false; });

    QStringList list;
    for (const char* item : items) {
        list << QString::fromUtf8(item);
    }
    if (sorted) {
        std::stable_sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
    }
    addItems(list);
    SetCurSel(-1);
}

int ComboBox::CurSel() const {
    return m_typed ? -1 : currentIndex();
}

void ComboBox::SetCurSel(int index) {
    bool inList = index >= 0 && index < count();
    setCurrentIndex(inList ? index : -1);
    if (!inList) {
        lineEdit()->clear();
    }
    m_typed = false;
}

void ComboBox::SetEditText(const QString& text) {
    lineEdit()->setText(text);
    m_typed = true;
}

void ComboBox::showPopup() {
    if (m_dropDown) {
        m_dropDown();
    }
    QComboBox::showPopup();
}

}  // namespace win
