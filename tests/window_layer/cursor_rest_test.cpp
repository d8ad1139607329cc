// The text cursor rests after a while without input and blinks again on the next input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "ui/win/qt/cursor_rest.h"

namespace {

using namespace std::chrono_literals;

// Counts the repaints of the edit the cursor sits in.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        // Only Paint events count; returning false lets the edit still paint.
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

class CursorRestTest : public testing::Test {
protected:
    // Saves the desktop's flash time and sets 1000 ms so blinks are seen, then gives the edit
    // focus in an active window before counting starts.
    void SetUp() override {
        m_desktopFlashTime = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(1000);
        m_edit.show();
        m_edit.activateWindow();
        m_edit.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_edit));
        m_edit.installEventFilter(&m_paints);
    }
    void TearDown() override { QApplication::setCursorFlashTime(m_desktopFlashTime); }

    // qWait keeps the event loop running, so repaints over the span are counted from zero.
    int PaintsOver(std::chrono::milliseconds span) {
        m_paints.paints = 0;
        QTest::qWait(static_cast<int>(span.count()));
        return m_paints.paints;
    }

    int m_desktopFlashTime = 0;
    QLineEdit m_edit;
    PaintCounter m_paints;
};

TEST_F(CursorRestTest, RestsAfterTheQuietSpanAndBlinksAgainOnInput) {
    win::CursorRest rest(3000ms);
    // At a 1000 ms flash time the cursor toggles about every 500 ms, so 1200 ms should give at
    // least two repaints.
    EXPECT_GE(PaintsOver(1200ms), 2);  // blinking
    ASSERT_TRUE(QTest::qWaitFor([&] { return rest.Resting(); }, 5000));
    EXPECT_EQ(QApplication::cursorFlashTime(), 0);
    // Lets the events from the switch to rest be handled before counting starts.
    QTest::qWait(100);
    EXPECT_EQ(PaintsOver(1200ms), 0);

    // A key wakes the cursor: blinking is back at 1000 ms at once, and the key still reaches the
    // edit.
    QTest::keyClick(&m_edit, Qt::Key_A);
    EXPECT_FALSE(rest.Resting());
    EXPECT_EQ(QApplication::cursorFlashTime(), 1000);
    EXPECT_EQ(m_edit.text(), "a");  // the input that woke it is not swallowed
    ASSERT_TRUE(QTest::qWaitFor([&] { return rest.Resting(); }, 5000));

    // A mouse click wakes it too, from the rest reached just before.
    QTest::mouseClick(&m_edit, Qt::LeftButton);
    EXPECT_EQ(QApplication::cursorFlashTime(), 1000);
}

TEST_F(CursorRestTest, LeavesTheDesktopsFlashTimeWhenItEnds) {
    {
        // Leaving this block ends the rest while the cursor is resting; the flash time must return
        // to 1000, the value when it began.
        win::CursorRest rest(50ms);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rest.Resting(); }, 5000));
    }
    EXPECT_EQ(QApplication::cursorFlashTime(), 1000);
}

TEST_F(CursorRestTest, ADesktopWithoutBlinkingStaysSo) {
    // With blinking off at the start, a key after the rest must not turn blinking on.
    QApplication::setCursorFlashTime(0);
    win::CursorRest rest(50ms);
    QTest::qWait(300);
    QTest::keyClick(&m_edit, Qt::Key_A);
    EXPECT_FALSE(rest.Resting());
    EXPECT_EQ(QApplication::cursorFlashTime(), 0);
}

}  // namespace
