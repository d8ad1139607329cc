#pragma once
// Qt's own texts in the console's language. The standard buttons of message boxes, the file
// dialogs and the edits' context menus come from Qt, which shows them in English unless a
// translation is installed; the console is Chinese whatever the system's locale, so Qt's Chinese
// translation is installed whatever that locale is.

#include <QString>
#include <QTranslator>

namespace win {

// Qt's translation file for the console's language, looked for in Qt's translations folder.
inline constexpr char kQtTranslationName[] = "qtbase_zh_CN";

// Installs Qt's Chinese translation into the running application for the object's lifetime. A
// missing or unreadable file is reported on stderr once and leaves Qt's English texts: the console
// still works, only the system's buttons and menus read in English. Window thread, after the
// application exists.
class QtTranslation {
public:
    QtTranslation();
    ~QtTranslation();
    QtTranslation(const QtTranslation&) = delete;
    QtTranslation& operator=(const QtTranslation&) = delete;

    bool Installed() const { return m_installed; }

private:
    QTranslator m_translator;
    bool m_installed = false;
};

// The file QtTranslation loads.
QString QtTranslationPath();

}  // namespace win
