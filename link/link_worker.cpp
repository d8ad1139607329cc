// Starting and stopping a Link's worker, the same on every platform; the loop, its wait and the
// wake-up are in link_worker_posix.cpp and link_worker_win32.cpp.

#include "link/link_engine.h"
#include "serial/serial_port.h"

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
