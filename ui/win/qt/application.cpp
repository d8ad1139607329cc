/*
 * Creates the QApplication and, after it, a CursorRest and the Qt translation. It sets the
 * application's names from AppInfo and its window icon. It also provides the ownerless message box
 * for the whole application.
 */
#include "ui/win/application.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include "ui/win/message_box.h"
#include "ui/win/qt/cursor_rest.h"
#include "ui/win/qt/translation.h"

namespace win {

// Members are built in declaration order, so the QApplication exists before CursorRest and
// QtTranslation and is destroyed after them.
struct Application::Impl {
    Impl(int& argc, char** argv) : app(argc, argv) {}
    QApplication app;
    CursorRest cursorRest{kCursorRestAfter};
    QtTranslation qtTranslation;
};

Application::Application(int& argc, char** argv, const AppInfo& info)
    : m_impl(std::make_unique<Impl>(argc, argv)) {
    QCoreApplication::setApplicationName(QString::fromStdString(info.name));
    QCoreApplication::setApplicationVersion(QString::fromStdString(info.version));
    QCoreApplication::setOrganizationName(QString::fromStdString(info.organization));
    QGuiApplication::setDesktopFileName(QString::fromStdString(info.desktopFileName));
    // An empty path keeps Qt's default window icon.
    if (!info.iconPath.empty()) {
        SetApplicationIcon(info.iconPath.c_str());
    }
}

Application::~Application() = default;

void SetApplicationIcon(const char* resourcePath) {
    const QString path = QString::fromUtf8(resourcePath);
    QIcon icon;
    QDir folder(path);
    // A folder adds every *.png in name order as sizes of one icon; any other path is added as a
    // single file.
    if (folder.exists()) {
        for (const QString& file : folder.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
            icon.addFile(folder.filePath(file));
        }
    } else {
        icon.addFile(path);
    }
    QApplication::setWindowIcon(icon);
}

void AppMessageBox(const std::string& text, const std::string& caption, Icon icon) {
    // With no owner window, the box belongs to no dialog and is not tracked.
    PresentMessageBox({text, caption, icon, {}}, nullptr);
}

}  // namespace win
