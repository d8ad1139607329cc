/*
 * Shows Qt open and save file dialogs. A presenter installed with SetFileDialogPresenter answers
 * in place of the real QFileDialog, and it is read under a mutex because it may be set from
 * another thread. Run fills the request's starting folder from LastFileDialogFolder, presents the
 * dialog, and adds the filter's extension to a save name typed without one. It then records the
 * chosen file's folder, so the next dialog of either mode opens there.
 */
#include "ui/win/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <mutex>

#include "ui/win/dialog.h"
#include "ui/win/dialog_impl.h"

namespace win {

namespace {

// Guards only g_presenter; the last folder is read and written on the window thread without it.
std::mutex g_presenterMutex;
// Empty selects the real QFileDialog.
FileDialogPresenter g_presenter;
std::string g_lastFolder;  // window thread

// "*.toml" -> "toml"; empty for a pattern without a fixed extension.
QString PatternSuffix(const std::string& pattern) {
    // section(-1) keeps the text after the last dot: "*.toml" gives "toml", and "*.*" gives "*",
    // which the wildcard test turns into empty.
    const QString suffix = QString::fromStdString(pattern).section(QLatin1Char('.'), -1);
    return suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')) ? QString() : suffix;
}

// The presenter is copied under the lock and called after it is released, so a presenter may
// itself call SetFileDialogPresenter without deadlocking.
std::optional<std::string> Present(const FileDialogRequest& request, QWidget* owner) {
    FileDialogPresenter presenter;
    {
        std::lock_guard lock(g_presenterMutex);
        presenter = g_presenter;
    }
    if (presenter) {
        return presenter(request);
    }
    // A suggested name is joined to the folder, e.g. "/data" and "a.toml" give "/data/a.toml", so
    // the dialog opens in that folder with the name filled in.
    QString start = QString::fromStdString(request.directory);
    if (!request.suggestedName.empty()) {
        start = QDir(start).filePath(QString::fromStdString(request.suggestedName));
    }
    // The filter reads as the name with the pattern in brackets, e.g. "Profiles (*.toml)".
    QFileDialog dialog(owner, QString::fromStdString(request.caption), start,
                       QString::fromStdString(request.filterName + " (" + request.pattern + ")"));
    if (request.mode == FileDialogMode::Save) {
        // The default suffix is added before the dialog asks about replacing a file.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(PatternSuffix(request.pattern));
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // Cancel and an accepted dialog with nothing selected both count as no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path.toStdString();
}

// Any directory in the incoming request is replaced, so callers pass it empty.
std::optional<std::string> Run(Dialog& owner, FileDialogRequest request) {
    request.directory = LastFileDialogFolder();
    DialogWindow* window = owner.impl()->window.get();
    std::optional<std::string> path = Present(request, window);
    if (!path || path->empty()) {
        return std::nullopt;
    }
    QFileInfo info(QString::fromStdString(*path));
    // A name typed without an extension gets the filter's.
    const QString suffix = PatternSuffix(request.pattern);
    // E.g. "/data/a" with "*.toml" becomes "/data/a.toml"; "/data/a.txt" keeps its own extension,
    // and an Open result is never changed.
    if (request.mode == FileDialogMode::Save && info.suffix().isEmpty() && !suffix.isEmpty()) {
        info.setFile(info.filePath() + QLatin1Char('.') + suffix);
    }
    // absolutePath resolves a relative answer against the current folder before it is remembered.
    g_lastFolder = info.absolutePath().toStdString();
    return info.filePath().toStdString();
}

}  // namespace

void SetFileDialogPresenter(FileDialogPresenter presenter) {
    std::lock_guard lock(g_presenterMutex);
    g_presenter = std::move(presenter);
}

std::optional<std::string> GetOpenFileName(Dialog& owner, const std::string& caption,
                                           const std::string& filterName, const std::string& pattern) {
    // Directory and suggested name are left empty; Run fills the directory.
    return Run(owner, {FileDialogMode::Open, caption, filterName, pattern, {}, {}});
}

std::optional<std::string> GetSaveFileName(Dialog& owner, const std::string& caption,
                                           const std::string& filterName, const std::string& pattern,
                                           const std::string& suggestedName) {
    return Run(owner, {FileDialogMode::Save, caption, filterName, pattern, {}, suggestedName});
}

std::string LastFileDialogFolder() {
    // Before the first choice this is the process's current folder, read anew on each call.
    return g_lastFolder.empty() ? QDir::currentPath().toStdString() : g_lastFolder;
}

}  // namespace win
