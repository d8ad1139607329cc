// The file dialogs on Qt's own dialog.
#include <QDir>
#include <QFileDialog>

#include "ui/win/dialog.h"
#include "ui/win/file_dialog_native.h"
#include "ui/win/qt/dialog_impl.h"

namespace win {

// Builds the start path from the request's folder plus the suggested name, so "/home/u" and
// "log.txt" open the dialog at "/home/u/log.txt". Returns the chosen path, or nullopt when the
// dialog is cancelled or hands back no file.
std::optional<std::string> PresentNativeFileDialog(const FileDialogRequest& request, Dialog& owner) {
    QString start = QString::fromStdString(request.directory);
    if (!request.suggestedName.empty()) {
        start = QDir(start).filePath(QString::fromStdString(request.suggestedName));
    }
    // The filter reads as name then pattern in parentheses, e.g. "Logs (*.log)", and the owner's
    // window is the dialog's parent.
    QFileDialog dialog(owner.impl()->window.get(), QString::fromStdString(request.caption), start,
                       QString::fromStdString(request.filterName + " (" + request.pattern + ")"));
    if (request.mode == FileDialogMode::Save) {
        // The default suffix is added before the dialog asks about replacing a file.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QString::fromStdString(PatternSuffix(request.pattern)));
    } else {
        // Open mode accepts only a file that already exists.
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst().toStdString();
}

std::string CurrentFolder() {
    // The process's working directory, converted to a UTF-8 std::string.
    return QDir::currentPath().toStdString();
}

}  // namespace win
