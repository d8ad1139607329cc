// Qt's own texts in Chinese whatever the locale: real Qt widgets (not the window layer's boxes,
// which the message-box seam replaces in the other tests) read their standard texts while the
// console's translation is installed, and Qt's English ones again once it is gone.

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <memory>
#include <vector>

#include "ui/win/qt/translation.h"

namespace wintest {
namespace {

// The system's locale must not decide: an English one is in force while the texts are read.
class EnglishLocale {
public:
    EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

struct StandardButtonText {
    QMessageBox::StandardButton button;
    const char* english;
    const char* chinese;
};

constexpr StandardButtonText kStandardButtons[] = {
    {QMessageBox::Ok, "OK", "确定"},
    {QMessageBox::Cancel, "Cancel", "取消"},
    {QMessageBox::Yes, "&Yes", "是"},
    {QMessageBox::No, "&No", "否"},
};

// The texts a real message box shows on its standard buttons, in kStandardButtons' order.
std::vector<QString> MessageBoxButtonTexts() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("测试"), QStringLiteral("测试"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    box.show();
    std::vector<QString> texts;
    for (const StandardButtonText& entry : kStandardButtons) {
        QAbstractButton* button = box.button(entry.button);
        texts.push_back(button ? button->text() : QString());
    }
    return texts;
}

TEST(QtTranslation, StandardButtonsReadInChineseWhileInstalledAndInEnglishAfter) {
    EnglishLocale english;
    std::vector<QString> translated;
    {
        win::QtTranslation translation;
        ASSERT_TRUE(translation.Installed()) << "not loaded: " << qUtf8Printable(win::QtTranslationPath());
        translated = MessageBoxButtonTexts();
    }
    const std::vector<QString> untranslated = MessageBoxButtonTexts();
    for (size_t i = 0; i < std::size(kStandardButtons); ++i) {
        SCOPED_TRACE(kStandardButtons[i].english);
        // A mnemonic may follow the text, as in "是(&Y)".
        EXPECT_TRUE(translated[i].startsWith(QString::fromUtf8(kStandardButtons[i].chinese)))
            << qUtf8Printable(translated[i]);
        EXPECT_EQ(untranslated[i], QString::fromUtf8(kStandardButtons[i].english));
    }
}

TEST(QtTranslation, EditContextMenuReadsInChinese) {
    EnglishLocale english;
    win::QtTranslation translation;
    ASSERT_TRUE(translation.Installed());
    QLineEdit edit(QStringLiteral("COM1"));
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            texts << action->text();
        }
    }
    EXPECT_TRUE(texts.filter(QStringLiteral("复制")).size() == 1) << qUtf8Printable(texts.join(u' '));
    EXPECT_TRUE(texts.filter(QStringLiteral("粘贴")).size() == 1) << qUtf8Printable(texts.join(u' '));
}

}  // namespace
}  // namespace wintest
