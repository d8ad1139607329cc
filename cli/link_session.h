#pragma once
// The console's link run without a window: one serial port, the link worker, and a headless
// window that holds the form, fires the reply timer (HandleReplyTimer, as the main window does)
// and turns the worker's message boxes into outcomes. The link engine keeps one global state, so
// a process holds one session at a time.
//
// Threads: the caller's thread asks for exchanges and waits for their outcome; the worker and the
// window's timer thread report into it.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "params/net_params.h"
#include "params/run_params.h"
#include "serial/serial_port.h"
#include "window/headless_window.h"

namespace cli {

struct Exchange {
    enum class Outcome { Success, Failure, Timeout } outcome = Outcome::Timeout;
    std::string text;  // the box, the status text or the timeout message
};

class LinkSession {
public:
    explicit LinkSession(unsigned replyTimeoutMs);
    ~LinkSession();  // stops the worker, then closes the port
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // Opens the device and starts the worker. False with the port's diagnosis facts otherwise.
    bool Open(const std::string& device);
    const CSerialPort& Port() const { return m_port; }

    // Success when the terminal reports ready and configuration mode; Failure when it answers
    // otherwise (text: the status box's text).
    Exchange Connect();
    Exchange ReadRun(RunParamsRecord& record);
    Exchange ReadNet(NetParamsRecord& record);
    // Downloads built from these records; Failure when the terminal refuses.
    Exchange WriteRun(const RunParamsRecord& record);
    Exchange WriteNet(const NetParamsRecord& record);
    // No reply timer guards it in the link; Success when the reply's box comes within the timeout.
    Exchange WorkMode();

private:
    class Window : public win::HeadlessWindow {
    public:
        explicit Window(LinkSession& session) : m_session(session) {}
        void SetTimer(int timerId, unsigned milliseconds) override;
        void SetText(int id, const std::string& text) override;

    private:
        LinkSession& m_session;
    };

    struct Events {
        unsigned boxes = 0;
        unsigned statuses = 0;
        unsigned timeouts = 0;
        std::string boxText;
        std::string statusText;
        std::string timeoutText;
    };

    void Note(const std::function<void(Events&)>& change);
    // Sets the request bit and waits for the next box (or status), a reply timeout or `limitMs`.
    Exchange Await(uint32_t request, bool status, unsigned limitMs);

    unsigned m_timeoutMs;
    std::atomic<bool> m_runParamsRead{false};
    // Before the window: its timer thread reports into them until the window is gone.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Events m_events;
    CSerialPort m_port;
    Window m_window;
    bool m_workerRunning = false;
};

}  // namespace cli
