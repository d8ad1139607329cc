#include "ui/win/message_box.h"

#include "ui/win/dialog_impl.h"

#include <QApplication>
#include <QThread>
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

Answer PresentMessageBox(const MessageBoxRequest& request, QWidget* owner,
                         std::vector<QPointer<QMessageBox>>* open) {
    MessageBoxPresenter presenter;
    {
        std::lock_guard lock(g_presenterMutex);
        presenter = g_presenter;
    }
    if (presenter) {
        return presenter(request);
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // No toolkit to show it with: the text still reaches whoever started the program, and a
        // question gets the answer the caller made the default.
        std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        return request.defaultAnswer;
    }
    // Texts on the window interface break lines with "\r\n"; a lone "\r" would show as a glyph.
    QString text = QString::fromStdString(request.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const bool question = request.buttons == Buttons::YesNo;
    QMessageBox box(ToQtIcon(request.icon), QString::fromStdString(request.caption), text,
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    if (question) {
        box.setDefaultButton(request.defaultAnswer == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
    }
    if (!request.details.empty()) {
        box.setDetailedText(QString::fromStdString(request.details));
    }
    if (open) {
        open->push_back(&box);
    }
    const int button = box.exec();
    if (open) {
        open->erase(std::remove(open->begin(), open->end(), &box), open->end());
    }
    if (!question) {
        return Answer::Ok;
    }
    return button == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

Answer Dialog::AskYesNo(const std::string& text, const std::string& caption, Icon icon,
                        Answer defaultAnswer) {
    MessageBoxRequest request{text, caption,        icon,
                              {},   Buttons::YesNo, defaultAnswer == Answer::Yes ? Answer::Yes : Answer::No};
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() == app->thread()) {
        return PresentMessageBox(request, m_impl->window.get());
    }
    // A caller released by shutdown gets No: nothing was agreed to.
    return m_impl->Call(Answer::No, [this, request](DialogWindow& window) {
        return PresentMessageBox(request, &window, &m_impl->crossThreadBoxes);
    });
}

}  // namespace win
