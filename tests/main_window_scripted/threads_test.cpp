// The window thread and the worker: a worker's box does not freeze the window, the keys that end
// the main window, and ending it in any state leaves no thread behind.

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>

#include "tests/main_window_scripted/main_window_fixture.h"
#include "ui/win/qt/dialog_impl.h"

namespace main_window_test {
namespace {

using WindowThreadTest = MainWindowTest;

std::vector<uint8_t> ReadRunReply() {
    std::vector<uint8_t> data{CMD_READ_RUN, DATA_TAG};
    data.resize(2 + RUN_PAYLOAD_SIZE, 0);
    return data;
}

TEST_F(WindowThreadTest, WhileAWorkerBoxIsOpenTheWindowServesAndTheLinkStandsStill) {
    const std::string readyConfig = "设备已连接\r\n设备就绪 \r\n设备处于配置模式";
    const std::string readyWork = "设备已连接\r\n设备就绪 \r\n设备处于工作模式";
    bool inBox = false;
    m_driver.SetWhileBoxOpen([&](const win::MessageBoxRequest&) {
        if (inBox) {
            return;
        }
        inBox = true;
        size_t sent = m_terminal.RequestCount();
        // Clicks and posted messages are handled.
        Click(IDC_READ_NET);
        m_dlg.PostMessage(WM_LINK_BUTTONS, LINK_BUTTONS_CONNECT_ONLY, 0);
        EXPECT_TRUE(PumpUntil([&] { return DeviceButtonState() == kConnectOnly; }));
        // A reply waits in the port, and the request bit set above waits too.
        m_terminal.Reply(Reply({CMD_CONNECT, DATA_TAG, 1, 0}));
        PumpFor(200ms);
        EXPECT_EQ(Text(IDC_STATUS), readyConfig);
        EXPECT_EQ(m_terminal.RequestCount(), sent);
    });
    Run([&] {
        OpenPort();
        ConnectReady();
        Click(IDC_READ_RUN);
        AwaitRequest(CMD_READ_RUN);
        m_terminal.Reply(Reply(ReadRunReply()));
        ASSERT_TRUE(AwaitBoxCount(1));
        EXPECT_TRUE(inBox);
        // Once the box is dismissed the link goes on with both.
        AwaitRequest(CMD_READ_NET);
        EXPECT_TRUE(PumpUntil([&] { return Text(IDC_STATUS) == readyWork; }));
    });
}

TEST_F(WindowThreadTest, EscEndsTheMainWindowButEnterInAnEditDoesNot) {
    int result = Run([&] {
        OpenPort();
        QWidget* window = WindowWidget();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));

        QWidget* edit = Widget(IDC_TARGET_HOST);
        edit->setFocus();
        m_dlg.SetText(IDC_TARGET_HOST, "iot.example");
        QTest::keyClick(edit, Qt::Key_Return);
        PumpFor(50ms);
        EXPECT_FALSE(m_dlg.impl()->ended);
        EXPECT_EQ(Text(IDC_TARGET_HOST), "iot.example");

        // Enter on a push button that has the focus clicks it.
        m_dlg.SetText(IDC_LOG, "old text");
        QWidget* clear = Widget(IDC_CLEAR_LOG);
        clear->setFocus();
        QTest::keyClick(clear, Qt::Key_Return);
        EXPECT_EQ(Text(IDC_LOG), "");

        QTest::keyClick(edit, Qt::Key_Escape);
    });
    EXPECT_EQ(result, win::IDCANCEL);
    EXPECT_FALSE(m_dlg.m_link.Running());
    EXPECT_FALSE(m_port.m_bOpen);
}

TEST_F(WindowThreadTest, ClosingWhileAWorkerBoxIsOpenEndsCleanly) {
    win::SetMessageBoxPresenter({});  // a real box, which only its owner's end can close
    bool boxSeen = false;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!boxSeen && qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxSeen = true;
            QCloseEvent close;
            QApplication::sendEvent(WindowWidget(), &close);
        }
    });
    // Should the box outlive the window, dismiss it so that the test fails instead of hanging.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "the worker's box stayed open after the main window closed";
            box->done(QMessageBox::Ok);
        }
    });
    int result = Run([&] {
        OpenPort();
        ConnectReady();
        Click(IDC_READ_RUN);
        AwaitRequest(CMD_READ_RUN);
        closer.start();
        watchdog.start(5000);
        m_terminal.Reply(Reply(ReadRunReply()));
        EXPECT_TRUE(PumpUntil(
            [&] { return boxSeen && !qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }, 10s));
    });
    EXPECT_TRUE(boxSeen);
    EXPECT_EQ(result, win::IDCANCEL);
    EXPECT_FALSE(m_dlg.m_link.Running());
    EXPECT_FALSE(m_port.m_bOpen);
}

}  // namespace
}  // namespace main_window_test
