/*
 * Implements the main-window fixture: it maps the terminal's COM entry to the scripted terminal's
 * device, catches every message box into m_boxes and runs a test script inside the dialog's modal
 * loop. Scripts wait by pumping Qt events (PumpUntil), so the window keeps handling posted work
 * while the test polls a condition. The helpers find controls by id, click buttons, await request
 * frames at the terminal and read the six device buttons as bits. The destructor removes the
 * presenter, sets the reply time-out for testing back to 0 and unsets the variable, so no test
 * leaves these behind.
 */
#include "tests/main_window/main_window_fixture.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "ui/win/dialog_impl.h"

namespace main_window_test {

namespace {

// The result the fixture closes the window with, told apart from the window's own results.
constexpr int kClosedByFixture = 4242;

// The variable read for port n, e.g. 3 gives QUORVANE_COM3.
std::string ComVariable(int n) {
    return "QUORVANE_COM" + std::to_string(n);
}

}  // namespace

MainWindowTest::MainWindowTest() {
    // With the overwrite flag 1 a value left in the environment is replaced, so the terminal's
    // port list entry opens this terminal's pseudo-terminal.
    setenv(ComVariable(kTerminalCom).c_str(), m_terminal.DevicePath().c_str(), 1);
    // Each box is appended before the optional m_whileBoxOpen hook runs, so the hook already sees
    // it counted.
    win::SetMessageBoxPresenter([this](const win::MessageBoxRequest& request) {
        m_boxes.push_back(request);
        if (m_whileBoxOpen) {
            m_whileBoxOpen(request);
        }
    });
}

MainWindowTest::~MainWindowTest() {
    // An empty presenter keeps later boxes from reaching this fixture's m_boxes once it is gone.
    win::SetMessageBoxPresenter({});
    CConfigDlg::SetReplyTimeoutForTesting(0);
    unsetenv(ComVariable(kTerminalCom).c_str());
}

int MainWindowTest::Run(const std::function<void()>& script) {
    // The zero-delay single shot queues the script, so it runs only once DoModal's loop is serving
    // events.
    QTimer::singleShot(0, [this, &script] {
        script();
        // Ends with kClosedByFixture only when the script did not end the dialog itself, so Run's
        // result tells the two apart.
        if (!m_dlg.impl()->ended) {
            m_dlg.EndDialog(kClosedByFixture);
        }
    });
    return m_dlg.DoModal();
}

bool MainWindowTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // Each pass serves up to 5 ms of events, then sleeps 1 ms; false is returned once the
        // deadline passes with done still false.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void MainWindowTest::PumpFor(std::chrono::milliseconds span) {
    auto until = std::chrono::steady_clock::now() + span;
    // The extra second keeps PumpUntil from giving up before `until` has passed.
    PumpUntil([until] { return std::chrono::steady_clock::now() >= until; }, span + 1s);
}

QWidget* MainWindowTest::Widget(int id) {
    // Null when the window is not built yet or holds no control with this id.
    const win::Control* control = m_dlg.impl()->window ? m_dlg.impl()->window->Find(id) : nullptr;
    return control ? control->widget : nullptr;
}

QWidget* MainWindowTest::WindowWidget() {
    return m_dlg.impl()->window.get();
}

void MainWindowTest::Click(int id) {
    // A control that is not a button casts to null, which fails the test here instead of crashing
    // on click.
    auto* button = dynamic_cast<QAbstractButton*>(Widget(id));
    ASSERT_NE(button, nullptr) << "no button " << id;
    button->click();
}

void MainWindowTest::SelectPort(int comNumber) {
    // The list starts at COM1, so COM n is index n - 1.
    m_dlg.SetCurSel(IDC_PORT_LIST, comNumber - 1);
}

void MainWindowTest::OpenPort() {
    SelectPort(kTerminalCom);
    Click(IDC_OPEN_PORT);
    EXPECT_EQ(Text(IDC_OPEN_PORT), "关闭串口");
}

RequestFrame MainWindowTest::AwaitRequest(uint8_t command) {
    std::optional<RequestFrame> frame;
    // Each poll takes at most one frame; the assignment in the condition keeps the frame that
    // ended the wait.
    bool arrived = PumpUntil([&] { return (frame = m_terminal.TakeRequest()).has_value(); });
    EXPECT_TRUE(arrived) << "no request for command " << int(command);
    if (!frame) {
        // An empty frame lets the script go on after the failure is recorded.
        return {};
    }
    EXPECT_EQ(frame->Command(), command);
    return *frame;
}

void MainWindowTest::ConnectReady() {
    Click(IDC_CONNECT);
    AwaitRequest(CMD_CONNECT);
    // Ready 1 and mode 1 is the connect reply after which the wait expects all six device buttons
    // on.
    m_terminal.Reply(Reply({CMD_CONNECT, DATA_TAG, 1, 1}));
    EXPECT_TRUE(PumpUntil([this] { return DeviceButtonState() == kAllButtons; }));
}

bool MainWindowTest::AwaitBoxCount(size_t count) {
    return PumpUntil([&] { return m_boxes.size() >= count; });
}

unsigned MainWindowTest::DeviceButtonState() {
    unsigned state = 0;
    for (unsigned i = 0; i < std::size(kDeviceButtons); ++i) {
        if (m_dlg.IsEnabled(kDeviceButtons[i])) {
            // Bit i stands for kDeviceButtons[i]; only IDC_CONNECT on gives 1 << 4, 0x10.
            state |= 1u << i;
        }
    }
    return state;
}

}  // namespace main_window_test
