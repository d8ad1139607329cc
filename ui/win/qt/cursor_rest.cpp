/*
 * Filters every application event: a single-shot timer, started at construction and restarted by
 * each key press, click, wheel turn, focus-in or input-method event, sets the flash time to 0.
 * Such input first restores the rate read at construction, and so does the destructor.
 */
#include "ui/win/qt/cursor_rest.h"

#include <QApplication>
#include <QEvent>

namespace win {

CursorRest::CursorRest(std::chrono::milliseconds after) : m_flashTime(QApplication::cursorFlashTime()) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(after);
    connect(&m_timer, &QTimer::timeout, this, [this] { Rest(); });
    qApp->installEventFilter(this);
    m_timer.start();
}

CursorRest::~CursorRest() {
    qApp->removeEventFilter(this);
    Wake();
}

bool CursorRest::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::FocusIn:
        case QEvent::InputMethod:
            Wake();
            m_timer.start();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void CursorRest::Rest() {
    // A desktop rate of 0 leaves m_resting false, so Wake never touches the setting.
    if (m_flashTime > 0) {
        // Edits follow the change at once and show the cursor steadily.
        QApplication::setCursorFlashTime(0);
        m_resting = true;
    }
}

void CursorRest::Wake() {
    if (m_resting) {
        m_resting = false;
        QApplication::setCursorFlashTime(m_flashTime);
    }
}

}  // namespace win
