// The Qt backend's message boxes.

#include <QApplication>
#include <QMessageBox>
#include <algorithm>
#include <cstdio>

#include "ui/win/dialog_native.h"
#include "ui/win/qt/dialog_impl.h"

namespace win {

namespace {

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

namespace native {

Answer ShowMessageBox(const MessageBoxRequest& request, Dialog::Impl* owner, bool tracked) {
    if (!ApplicationExists()) {
        // No toolkit to show it with: the text still reaches whoever started the program, and a
        // question gets the answer the caller made the default.
        std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        return request.defaultAnswer;
    }
    // Texts on the window interface break lines with "\r\n"; a lone "\r" would show as a glyph.
    QString text = QString::fromStdString(request.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const bool question = request.buttons == Buttons::YesNo;
    QMessageBox box(ToQtIcon(request.icon), QString::fromStdString(request.caption), text,
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    owner ? owner->window.get() : nullptr);
    box.setTextFormat(Qt::PlainText);
    if (question) {
        box.setDefaultButton(request.defaultAnswer == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
    }
    if (!request.details.empty()) {
        box.setDetailedText(QString::fromStdString(request.details));
    }
    std::vector<QPointer<QMessageBox>>* open = tracked && owner ? &owner->crossThreadBoxes : nullptr;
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

void CloseTrackedBoxes(Dialog::Impl& impl) {
    auto boxes = impl.crossThreadBoxes;
    for (const auto& box : boxes) {
        if (box) {
            box->done(QMessageBox::Ok);
        }
    }
}

}  // namespace native

}  // namespace win
