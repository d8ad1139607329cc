// Handlers of the main window that the other tests do not pass through: the refused download,
// the hidden controls and the About command of the window menu.

#include <QApplication>
#include <QTimer>

#include "tests/main_window_scripted/main_window_fixture.h"
#include "ui/win/qt/dialog_impl.h"

namespace main_window_test {
namespace {

using HandlersTest = MainWindowTest;

// The write-run button refuses while no run parameters have been read: a warning box and no
// request.
TEST_F(HandlersTest, DownloadBeforeAnyReadIsRefused) {
    Run([&] {
        OpenPort();
        ConnectReady();
        size_t sent = m_terminal.RequestCount();
        Click(IDC_WRITE_RUN);
        // The box is recorded during Click itself, so its count is checked without pumping.
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, "请先\"读取运行参数\"然后修改参数后再配置");
        EXPECT_EQ(Boxes()[0].caption, "提示");
        EXPECT_EQ(Boxes()[0].icon, win::Icon::Warning);
        // Pumping 100 ms gives a stray request time to reach the terminal before the count is
        // compared.
        PumpFor(100ms);
        EXPECT_EQ(m_terminal.RequestCount(), sent);
    });
}

TEST_F(HandlersTest, HiddenControlsDoWhatTheirHandlersSay) {
    const std::string readyConfig = "设备已连接\r\n设备就绪 \r\n设备处于配置模式";
    Run([&] {
        OpenPort();
        ConnectReady();
        // These controls start hidden; enabling them lets Click reach their handlers.
        for (int id : {IDC_TRIM_TARGET, IDC_CASCADE_CHECK, IDC_RESTART}) {
            EXPECT_FALSE(m_dlg.IsVisible(id));
            m_dlg.Enable(id, true);
        }

        // Spaces and a tab around the values show the trim takes more than spaces.
        m_dlg.SetText(IDC_TARGET_PORT, " 8080\t");
        m_dlg.SetText(IDC_TARGET_HOST, "  iot.example  ");
        Click(IDC_TRIM_TARGET);
        EXPECT_EQ(Text(IDC_TARGET_PORT), "8080");
        EXPECT_EQ(Text(IDC_TARGET_HOST), "iot.example");

        // Each click toggles the check, turning IDC_LAN_SETTINGS on and then off again.
        Click(IDC_CASCADE_CHECK);
        EXPECT_TRUE(m_dlg.IsEnabled(IDC_LAN_SETTINGS));
        Click(IDC_CASCADE_CHECK);
        EXPECT_FALSE(m_dlg.IsEnabled(IDC_LAN_SETTINGS));

        // The hidden restart asks for working mode like 1018 but leaves the status box alone.
        Click(IDC_RESTART);
        AwaitRequest(CMD_WORK_MODE);
        // Only the connect button stays on while the work-mode request is out.
        EXPECT_TRUE(PumpUntil([&] { return DeviceButtonState() == kConnectOnly; }));
        EXPECT_EQ(Text(IDC_STATUS), readyConfig);
    });
}

TEST_F(HandlersTest, WindowMenuCommandsSixteenToThirtyOneOpenTheAboutBox) {
    struct Case {
        unsigned id;
        bool opensAbout;
    };
    // 16 and 31 are the ends of the range, 23 lies inside, 15 and 32 just outside.
    const Case cases[] = {{16, true}, {23, true}, {31, true}, {15, false}, {32, false}};
    std::string shown;
    QTimer closer;
    closer.setInterval(10);
    // Every 10 ms on the window thread, while SysCommand's box runs its own modal loop, this
    // records the title of any modal other than the main window and closes it so SysCommand
    // returns.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != WindowWidget()) {
            shown = modal->windowTitle().toStdString();
            modal->close();
        }
    });
    Run([&] {
        closer.start();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            // Cleared each case so a title from an earlier case cannot pass a case that opens
            // nothing.
            shown.clear();
            m_dlg.impl()->SysCommand(c.id);
            EXPECT_EQ(shown, c.opensAbout ? "关于 Quorvane" : "");
        }
    });
}

}  // namespace
}  // namespace main_window_test
