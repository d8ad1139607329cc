// A Link's worker loop, and starting and stopping it, the same on every platform; its wait and the
// wake-up are in link_worker_posix.cpp and link_worker_win32.cpp.

#include "link/link_engine.h"
#include "link/link_waker.h"
#include "serial/serial_port.h"

Link::Link() : m_waker(MakeLinkWaker()) {
    LinkReset();
}

Link::~Link() {
    Stop();
}

bool Link::WaitForWork(CSerialPort& port) {
    return m_waker->Wait(port, NextDeadline(), LineQuietUntil());
}

void Link::Wake() {
    m_waker->Wake();
}

void Link::Start(CSerialPort* port) {
    if (m_thread.joinable()) {
        return;
    }
    m_stop.store(false);
    m_port = port;
    // Bits set while the port was closed go out as soon as it opens.
    port->SetOpenCloseListener([this] { Wake(); });
    m_thread = std::thread([this, port] { Worker(port); });
}

void Link::Worker(CSerialPort* port) {
    NameLinkWorkerThread();
    m_workerThread.store(std::this_thread::get_id());
    while (!StopRequested()) {
        // The steps call into the observer; no lock is held meanwhile.
        uint32_t received = ReceiveStep(port);
        TransmitStep(port);
        // Bytes may still be waiting, or another bit may go out (after CMD_WORK_MODE): no wait.
        if (received == 0 && !WorkIsReady(*port) && !StopRequested()) {
            const bool lost = WaitForWork(*port);
            m_waits.fetch_add(1);
            if (lost) {
                LineLost();
            }
        }
    }
    m_workerThread.store(std::thread::id{});
}

void Link::RequestStop() {
    m_stop.store(true);
    Wake();
}

void Link::Stop() {
    RequestStop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_port != nullptr) {
        m_port->SetOpenCloseListener(nullptr);
        m_port = nullptr;
    }
    // Only a stop in progress holds frames back; the engine may still be stepped by hand.
    m_stop.store(false);
}
