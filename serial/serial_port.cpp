// The parts of the serial port that are the same on every platform.
#include "serial/serial_port.h"

// Only the window thread sets the parameters, and only the next Open reads them; taking the port's
// lock here could hold that thread behind a running write for up to a second.
void CSerialPort::SetParams(uint8_t port, uint8_t byteSize, uint8_t parity, uint8_t stopBits,
                            uint32_t baudRate) {
    m_nPort = port;
    m_nByteSize = byteSize;
    m_nParity = parity;
    m_nStopBits = stopBits;
    m_dwBaudRate = baudRate;
}

void CSerialPort::SetDevice(const std::string& path) {
    m_device = path;
}

bool CSerialPort::Open() {
    bool opened = false;
    {
        std::lock_guard lock(m_lock);
        opened = OpenLocked();
        m_opens += opened ? 1 : 0;
    }
    // A failed Open may have closed a port that was open; a listener hears of both.
    NotifyOpenClose();
    return opened;
}

bool CSerialPort::Close() {
    bool closed = false;
    {
        std::lock_guard lock(m_lock);
        closed = CloseLocked();
    }
    NotifyOpenClose();
    return closed;
}

void CSerialPort::SetOpenCloseListener(std::function<void()> listener) {
    std::lock_guard lock(m_listenerLock);
    m_onOpenClose = std::move(listener);
}

// Called under its own lock, so once SetOpenCloseListener returned the old listener is never
// called again; a listener only wakes a thread and never waits.
void CSerialPort::NotifyOpenClose() {
    std::lock_guard lock(m_listenerLock);
    if (m_onOpenClose) {
        m_onOpenClose();
    }
}

CSerialPort::WaitTarget CSerialPort::WaitTargetNow() const {
    std::lock_guard lock(m_lock);
    return {m_bOpen ? DescriptorLocked() : -1, m_opens};
}

OpenFailure CSerialPort::LastOpenFailure() const {
    std::lock_guard lock(m_lock);
    return m_lastFailure;
}

std::string CSerialPort::LastOpenDevice() const {
    std::lock_guard lock(m_lock);
    return m_lastDevice;
}

bool CSerialPort::ResolveDeviceLocked() {
    // A second Open would otherwise lose the open handle and keep the port from everyone.
    if (m_bOpen) {
        CloseLocked();
    }
    m_lastDevice = m_device.empty() ? ComDevicePath(m_nPort) : m_device;
    if (m_lastDevice.empty()) {
        m_lastFailure = OpenFailure::NoDevice;
        return false;
    }
    return true;
}
