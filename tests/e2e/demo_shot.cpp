// quorvane-demo-shot: the console's main window taken through an open–connect–read session with
// the terminal behind COM1, then saved as a PNG image. The demo runs it on a virtual display when
// the machine has none, so that the result can still be seen.
//
// Usage: quorvane-demo-shot IMAGE.png

#include <QPixmap>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <string>

#include "serial/serial_port.h"
#include "tests/support/window_driver.h"
#include "ui/app_info.h"
#include "ui/cascade_dlg.h"
#include "ui/config_dlg.h"
#include "ui/win/application.h"
#include "window/resource.h"

namespace {

using namespace std::chrono_literals;

// Longer than the console's 10-second reply timeout, so a missing reply shows as its message.
constexpr auto kReplyWait = 12s;

std::string OneLine(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.replace(at, 2, " / ");
    }
    return text;
}

class Session {
public:
    Session(CConfigDlg& dlg, testing_support::WindowDriver& driver) : m_dlg(dlg), m_driver(driver) {}

    bool OpenConnectRead() {
        m_dlg.SetCurSel(IDC_PORT_LIST, 0);
        Press(IDC_OPEN_PORT, "打开串口 COM1");
        if (m_dlg.GetText(IDC_OPEN_PORT) != "关闭串口") {
            ReportBoxes();
            return false;
        }
        Press(IDC_CONNECT, "连接设备");
        m_driver.PumpUntil(
            [this] { return m_dlg.GetText(IDC_STATUS) != "设备未连接" || !m_dlg.GetText(IDC_LOG).empty(); },
            kReplyWait);
        std::printf("  当前状态: %s\n", OneLine(m_dlg.GetText(IDC_STATUS)).c_str());
        if (!m_dlg.IsEnabled(IDC_READ_RUN)) {
            std::printf("  %s\n", OneLine(m_dlg.GetText(IDC_LOG)).c_str());
            return false;
        }
        return Read(IDC_READ_RUN, "读取运行参数") && Read(IDC_READ_NET, "读取网络参数");
    }

private:
    void Press(int id, const char* what) {
        std::printf("%s\n", what);
        if (!m_driver.Click(id)) {
            std::printf("  (the window has no button %d)\n", id);
        }
    }

    bool Read(int id, const char* what) {
        const size_t shown = m_driver.Boxes().size();
        Press(id, what);
        if (!m_driver.AwaitBoxCount(shown + 1, kReplyWait)) {
            std::printf("  %s\n", OneLine(m_dlg.GetText(IDC_LOG)).c_str());
            return false;
        }
        ReportBoxes(shown);
        return m_driver.Boxes().back().icon == win::Icon::Information;
    }

    void ReportBoxes(size_t from = 0) {
        for (size_t i = from; i < m_driver.Boxes().size(); ++i) {
            const win::MessageBoxRequest& box = m_driver.Boxes()[i];
            std::printf("  [%s] %s\n", box.caption.c_str(), box.text.c_str());
            if (!box.details.empty()) {
                std::printf("  %s\n", OneLine(box.details).c_str());
            }
        }
    }

    CConfigDlg& m_dlg;
    testing_support::WindowDriver& m_driver;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: quorvane-demo-shot IMAGE.png\n");
        return 2;
    }
    const QString image = QString::fromLocal8Bit(argv[1]);

    win::Application application(argc, argv, QuorvaneAppInfo());

    CSerialPort port;
    CCascadeDlg cascade;
    CConfigDlg dlg(port, cascade);
    testing_support::WindowDriver driver(dlg);
    int status = 1;
    driver.Run([&] {
        const bool complete = Session(dlg, driver).OpenConnectRead();
        // Let the window finish painting what the last replies changed.
        driver.PumpFor(300ms);
        if (!driver.Window()->grab().save(image, "PNG")) {
            std::fprintf(stderr, "quorvane-demo-shot: cannot write %s\n", argv[1]);
            return;
        }
        status = complete ? 0 : 1;
    });
    return status;
}
