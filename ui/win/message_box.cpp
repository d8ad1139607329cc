#include "ui/win/message_box.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <mutex>

namespace win {

namespace {

std::mutex g_presenterMutex;
MessageBoxPresenter g_presenter;

QMessageBox::Icon ToQtIcon(Icon icon) {
    switch (icon) {
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Error:
            return QMessageBox::Critical;
        case Icon::Warning:
        case Icon::Exclamation:
            return QMessageBox::Warning;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
    std::lock_guard lock(g_presenterMutex);
    g_presenter = std::move(presenter);
}

void PresentMessageBox(const MessageBoxRequest& request, QWidget* owner,
                       std::vector<QPointer<QMessageBox>>* open) {
    MessageBoxPresenter presenter;
    {
        std::lock_guard lock(g_presenterMutex);
        presenter = g_presenter;
    }
    if (presenter) {
        presenter(request);
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // No toolkit to show it with: the text still reaches whoever started the program.
        std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        return;
    }
    // Texts on the window interface break lines with "\r\n"; a lone "\r" would show as a glyph.
    QString text = QString::fromStdString(request.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(ToQtIcon(request.icon), QString::fromStdString(request.caption), text, QMessageBox::Ok,
                    owner);
    box.setTextFormat(Qt::PlainText);
    if (!request.details.empty()) {
        box.setDetailedText(QString::fromStdString(request.details));
    }
    if (open) {
        open->push_back(&box);
    }
    box.exec();
    if (open) {
        open->erase(std::remove(open->begin(), open->end(), &box), open->end());
    }
}

}  // namespace win
