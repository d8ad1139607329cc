/*
 * Builds the path of Qt's translation file inside Qt's installed translations folder. While a
 * QtTranslation lives, it installs that file into the application. On destruction it removes the
 * file only if installing succeeded.
 */
#include "ui/win/qt/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <cstdio>

namespace win {

QString QtTranslationPath() {
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        .filePath(QString::fromLatin1(kQtTranslationName) + QStringLiteral(".qm"));
}

QtTranslation::QtTranslation() {
    const QString path = QtTranslationPath();
    // Loaded by its full name, not by QLocale: the system's locale must not pick the language.
    if (!m_translator.load(path)) {
        std::fprintf(stderr,
                     "Qt's Chinese translation could not be loaded from %s: Qt's own buttons and menus "
                     "stay in English (install qt6-translations-l10n).\n",
                     qUtf8Printable(QDir::toNativeSeparators(path)));
        return;
    }
    // m_installed stays false when Qt refuses the translator, so the destructor removes only what
    // was added.
    m_installed = QCoreApplication::installTranslator(&m_translator);
}

QtTranslation::~QtTranslation() {
    if (m_installed) {
        QCoreApplication::removeTranslator(&m_translator);
    }
}

}  // namespace win
