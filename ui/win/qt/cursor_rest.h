#pragma once
// Rests the text cursor after a while without input, as desktop shells do: a blinking cursor
// repaints its edit twice a second for as long as the window is active, which on an unattended
// console is nearly all the CPU it uses. Any key, click, wheel turn or focus change makes it blink
// again. A desktop whose blinking is off stays off.

#include <QObject>
#include <QTimer>
#include <chrono>

namespace win {

class CursorRest : public QObject {
public:
    // After the application object exists, on the window thread.
    explicit CursorRest(std::chrono::milliseconds after);
    ~CursorRest() override;

    bool Resting() const { return m_resting; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Rest();
    void Wake();

    QTimer m_timer;
    int m_flashTime;  // the desktop's, restored on input
    bool m_resting = false;
};

}  // namespace win
